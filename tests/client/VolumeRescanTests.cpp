// The volume rescan after an unlock: the system's partition tool, here a stand-in placed in the
// prefix's system folder that records how it was run, what it read and what it was given.

#include "TestText.h"
#include "Emulator.h"
#include "MainWindowFixture.h"
#include "TestFolders.h"
#include "TestProcesses.h"
#include "base/Win32Handles.h"
#include "client/volumes/FileExists.h"
#include "client/volumes/RescanScript.h"
#include "client/volumes/SystemToolProcess.h"
#include "client/volumes/VolumeRescan.h"
#include "client/text/LanguageFile.h"
#include "client/window/ProcessDriveManager.h"
#include "common/DriveManager.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <sddl.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::Narrow;

std::wstring SystemFolder() {
    wchar_t folder[MAX_PATH] = {};
    const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
    return std::wstring(folder, length);
}

std::wstring WindowsFolder() {
    wchar_t folder[MAX_PATH] = {};
    const UINT length = ::GetSystemWindowsDirectoryW(folder, MAX_PATH);
    return std::wstring(folder, length);
}

std::wstring SystemTemporaryFolder() { return WindowsFolder() + L"\\Temp"; }

std::wstring TemporaryFolder() {
    wchar_t folder[MAX_PATH] = {};
    const DWORD length = ::GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder, length);
}

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Entries of `folder` matching `pattern`, "." and ".." aside.
std::vector<std::wstring> Entries(const std::wstring& folder, const wchar_t* pattern = L"*") {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    base::UniqueFindHandle search(::FindFirstFileW((folder + L"\\" + pattern).c_str(), &found));
    if (!search) {
        return names;
    }
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") {
            names.push_back(name);
        }
    } while (::FindNextFileW(search.get(), &found));
    return names;
}

// Rescan folders in the system's temporary folder.
std::size_t RescanFoldersLeft() { return Entries(SystemTemporaryFolder(), L"jms*").size(); }

using ToolRecord = std::map<std::wstring, std::wstring>;

// The value of a record's line, or "<missing NAME>".
std::wstring Value(const ToolRecord& run, const std::wstring& name) {
    const auto found = run.find(name);
    return found == run.end() ? L"<missing " + name + L">" : found->second;
}

// Every record of a stand-in's log, in order.
std::vector<ToolRecord> ReadRuns(const std::wstring& log) {
    std::vector<ToolRecord> runs;
    base::UniqueFileHandle file(::CreateFileW(log.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                              OPEN_EXISTING, 0, nullptr));
    if (!file) {
        return runs;
    }
    std::wstring text(65536, L'\0');
    DWORD read = 0;
    (void)::ReadFile(file.get(), text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &read, nullptr);
    text.resize(read / sizeof(wchar_t));
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find(L"\r\n", start);
        const std::wstring line = text.substr(start, end - start);
        start = end == std::wstring::npos ? text.size() : end + 2;
        const std::size_t equals = line.find(L'=');
        if (equals == std::wstring::npos) {
            continue;
        }
        const std::wstring name = line.substr(0, equals);
        if (name == L"command") {
            runs.emplace_back();
        }
        if (!runs.empty()) {
            runs.back()[name] = line.substr(equals + 1);
        }
    }
    return runs;
}

// The names of the variables the stand-in found in its environment.
std::set<std::wstring> VariableNames(const ToolRecord& run) {
    std::set<std::wstring> names;
    for (const auto& [name, value] : run) {
        if (name.rfind(L"env:", 0) == 0) {
            names.insert(name.substr(4));
        }
    }
    return names;
}

bool WriteWholeFile(const std::wstring& path, const std::string& content) {
    base::UniqueFileHandle file(
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    return file && ::WriteFile(file.get(), content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
           written == content.size();
}

// Processes named "diskpart.exe" that this process started.
std::vector<DWORD> PartitionToolsOfThisProcess() {
    std::vector<DWORD> found;
    base::UniqueFileHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) {
        return found;
    }
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more; more = ::Process32NextW(snapshot.get(), &entry)) {
        if (entry.th32ParentProcessID == ::GetCurrentProcessId() && ::lstrcmpiW(entry.szExeFile, L"diskpart.exe") == 0) {
            found.push_back(entry.th32ProcessID);
        }
    }
    return found;
}

// The stand-in as "diskpart.exe" in the system folder for one test; its record and behaviour
// files beside it.
class StandInPartitionTool {
public:
    StandInPartitionTool() : tool_(SystemFolder() + L"\\diskpart.exe") {
        RemoveFiles();
        installed_ = ::CopyFileW((ExecutableFolder() + L"diskpart_standin.exe").c_str(), tool_.c_str(), FALSE) != 0;
    }
    ~StandInPartitionTool() {
        EndRunningOnes();
        ::DeleteFileW(tool_.c_str());
        RemoveFiles();
    }
    StandInPartitionTool(const StandInPartitionTool&) = delete;
    StandInPartitionTool& operator=(const StandInPartitionTool&) = delete;

    [[nodiscard]] bool installed() const { return installed_; }
    [[nodiscard]] const std::wstring& path() const { return tool_; }
    // "name=value" lines the stand-in reads when it starts.
    [[nodiscard]] bool SetBehaviour(const std::string& lines) const {
        return WriteWholeFile(tool_ + L".behaviour", lines);
    }
    [[nodiscard]] std::vector<ToolRecord> Runs() const { return ReadRuns(tool_ + L".log"); }
    // Ends the stand-ins this process started that still run (left hanging by a failed test).
    static void EndRunningOnes() {
        for (DWORD id : PartitionToolsOfThisProcess()) {
            base::UniqueHandle process(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id));
            if (process) {
                ::TerminateProcess(process.get(), 1);
                ::WaitForSingleObject(process.get(), testsupport::kProcessGoesMs);
            }
        }
    }

private:
    void RemoveFiles() const {
        ::DeleteFileW((tool_ + L".log").c_str());
        ::DeleteFileW((tool_ + L".behaviour").c_str());
    }

    std::wstring tool_;
    bool installed_ = false;
};

// The stand-in under another name, in a folder without blanks: what an injected command would
// start. It leaves "<path>.log" when it runs.
class Marker {
public:
    Marker() : folder_(SystemTemporaryFolder() + L"\\vqmarker" + std::to_wstring(::GetCurrentProcessId())) {
        ::CreateDirectoryW(folder_.c_str(), nullptr);
        path_ = folder_ + L"\\marker.exe";
        installed_ = ::CopyFileW((ExecutableFolder() + L"diskpart_standin.exe").c_str(), path_.c_str(), FALSE) != 0;
    }
    ~Marker() { testsupport::DeleteFolderTree(folder_); }
    Marker(const Marker&) = delete;
    Marker& operator=(const Marker&) = delete;

    [[nodiscard]] bool installed() const { return installed_; }
    [[nodiscard]] const std::wstring& path() const { return path_; }
    [[nodiscard]] bool Ran() const { return Exists(path_ + L".log"); }

private:
    std::wstring folder_;
    std::wstring path_;
    bool installed_ = false;
};

// One variable of this process's environment for one scope; restored (or removed) afterwards.
class VariableScope {
public:
    VariableScope(const wchar_t* name, const std::wstring& value) : name_(name) {
        std::wstring previous(32767, L'\0');
        ::SetLastError(ERROR_SUCCESS);
        const DWORD length = ::GetEnvironmentVariableW(name, previous.data(), static_cast<DWORD>(previous.size()));
        had_ = length != 0 || ::GetLastError() != ERROR_ENVVAR_NOT_FOUND;
        previous_.assign(previous.c_str(), length);
        ::SetEnvironmentVariableW(name, value.c_str());
    }
    ~VariableScope() { ::SetEnvironmentVariableW(name_.c_str(), had_ ? previous_.c_str() : nullptr); }
    VariableScope(const VariableScope&) = delete;
    VariableScope& operator=(const VariableScope&) = delete;

private:
    std::wstring name_;
    std::wstring previous_;
    bool had_ = false;
};

// The rescan apart from any window; each test starts without the process's drive manager of
// earlier window tests.
class VolumeRescanTest : public ::testing::Test {
protected:
    void SetUp() override { ReleaseProcessDriveManager(); }
};

TEST_F(VolumeRescanTest, WithoutThePartitionToolNothingRuns) {
    ASSERT_FALSE(FileExists((SystemFolder() + L"\\diskpart.exe").c_str())) << "the prefix has a partition tool";
    const std::size_t before = RescanFoldersLeft();
    EXPECT_EQ(RescanVolumes(), 0);
    EXPECT_EQ(RescanFoldersLeft(), before);
}

// The tool itself, by its full path, reads "rescan" from a script in a fresh folder of the
// system's temporary folder, with a reader that shares nothing but reading; its output goes to
// the null device; afterwards the script and its folder are gone.
TEST_F(VolumeRescanTest, TheToolReadsItsScriptFromAFolderOfItsOwn) {
    StandInPartitionTool tool;
    ASSERT_TRUE(tool.installed());
    const std::size_t before = RescanFoldersLeft();
    EXPECT_EQ(RescanVolumes(), 1);

    const auto runs = tool.Runs();
    ASSERT_EQ(runs.size(), 1u) << "one rescan";
    const ToolRecord& run = runs[0];
    EXPECT_EQ(Value(run, L"argc"), L"3") << Narrow(Value(run, L"command"));
    EXPECT_EQ(Value(run, L"arg0"), tool.path());
    EXPECT_EQ(Value(run, L"arg1"), L"/s");
    const std::wstring script = Value(run, L"arg2");
    EXPECT_EQ(Value(run, L"script"), script);
    EXPECT_EQ(Value(run, L"readError"), L"0");
    EXPECT_EQ(Value(run, L"content"), L"rescan\\r\\n");

    // <Windows>\Temp\jms<32 hexadecimal digits>\jmpart.txt
    const std::wstring prefix = SystemTemporaryFolder() + L"\\jms";
    ASSERT_EQ(script.rfind(prefix, 0), 0u) << Narrow(script);
    const std::wstring rest = script.substr(prefix.size());
    EXPECT_EQ(rest.find_first_not_of(L"0123456789abcdef"), 32u) << Narrow(rest);
    EXPECT_EQ(rest.substr(32), L"\\jmpart.txt");

    for (const wchar_t* handle : {L"stdin", L"stdout", L"stderr"}) {
        EXPECT_EQ(Value(run, handle), L"char") << Narrow(handle) << ": the null device, no console, no pipe";
    }
    EXPECT_EQ(Value(run, L"currentFolder"), SystemFolder());
    EXPECT_FALSE(Exists(script));
    EXPECT_FALSE(Exists(script.substr(0, script.rfind(L'\\'))));
    EXPECT_EQ(RescanFoldersLeft(), before);
    EXPECT_TRUE(PartitionToolsOfThisProcess().empty());
}

// What the tool gets as its environment: the system's folders, nothing of this process's.
TEST_F(VolumeRescanTest, TheToolSeesOnlyTheSystemsVariables) {
    StandInPartitionTool tool;
    ASSERT_TRUE(tool.installed());
    VariableScope planted(L"VQPLANTED", L"from the user");
    VariableScope path(L"PATH", TemporaryFolder() + L"planted-path");
    ASSERT_EQ(RescanVolumes(), 1);

    const auto runs = tool.Runs();
    ASSERT_EQ(runs.size(), 1u);
    const ToolRecord& run = runs[0];
    const std::wstring windows = WindowsFolder();
    EXPECT_EQ(Value(run, L"env:SystemRoot"), windows);
    EXPECT_EQ(Value(run, L"env:windir"), windows);
    EXPECT_EQ(Value(run, L"env:SystemDrive"), windows.substr(0, 2));
    EXPECT_EQ(Value(run, L"env:TEMP"), SystemTemporaryFolder());
    EXPECT_EQ(Value(run, L"env:TMP"), SystemTemporaryFolder());
    EXPECT_EQ(Value(run, L"env:PATH"), SystemFolder() + L";" + windows);
    // Anything else comes from Wine itself (its own WINE... variables), never from this process.
    const std::set<std::wstring> ours = {L"PATH", L"SystemDrive", L"SystemRoot", L"TEMP", L"TMP", L"windir"};
    for (const std::wstring& name : VariableNames(run)) {
        EXPECT_TRUE(ours.count(name) == 1 || name.rfind(L"WINE", 0) == 0) << Narrow(name);
    }
}

// A temporary folder of the user's choice, as HKCU\Environment may set it, meant to make a
// command processor start a program of the user's elevated.
struct PlantedTemporaryFolder {
    const char* label;
    const wchar_t* name;  // in the user's temporary folder
    bool made;            // whether the folder exists (a quote cannot be in a folder's name)
};

const PlantedTemporaryFolder kPlantedFolders[] = {
    {"a variable inside quotes", L"a%VQINJ%b", true},
    {"ampersands and blanks", L"x & %VQINJ% & y", true},
    {"carets", L"c^%VQINJ%^^d ^& e", true},
    {"a quote", L"q\" & %VQINJ% & \"r", false},
    {"blanks only", L"velquora  rescan", true},
};

// The planted folder steers nothing: the script lies in the system's folder, the tool reads it
// whole, no other program starts, and the tool sees neither the planted folder nor the variable.
TEST_F(VolumeRescanTest, APlantedTemporaryFolderNeitherSteersNorReachesTheTool) {
    StandInPartitionTool tool;
    ASSERT_TRUE(tool.installed());
    Marker marker;
    ASSERT_TRUE(marker.installed());
    const std::wstring userTemporary = TemporaryFolder();
    VariableScope injection(L"VQINJ", L"\" & " + marker.path() + L" & \"");
    for (const PlantedTemporaryFolder& planted : kPlantedFolders) {
        SCOPED_TRACE(planted.label);
        const std::wstring folder = userTemporary + planted.name;
        if (planted.made) {
            ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr)) << ::GetLastError();
        }
        const std::size_t before = tool.Runs().size();
        {
            VariableScope tmp(L"TMP", folder + L"\\");
            VariableScope temp(L"TEMP", folder + L"\\");
            ASSERT_EQ(TemporaryFolder(), folder + L"\\");
            EXPECT_EQ(RescanVolumes(), 1);
        }
        const auto runs = tool.Runs();
        ASSERT_EQ(runs.size(), before + 1);
        const ToolRecord& run = runs.back();
        EXPECT_EQ(Value(run, L"argc"), L"3") << Narrow(Value(run, L"command"));
        EXPECT_EQ(Value(run, L"arg2").rfind(SystemTemporaryFolder() + L"\\jms", 0), 0u);
        EXPECT_EQ(Value(run, L"content"), L"rescan\\r\\n");
        EXPECT_EQ(run.count(L"env:VQINJ"), 0u);
        EXPECT_EQ(Value(run, L"env:TEMP"), SystemTemporaryFolder());
        EXPECT_FALSE(marker.Ran());
        if (planted.made) {
            EXPECT_TRUE(Entries(folder).empty()) << "something was written into the planted folder";
            EXPECT_TRUE(::RemoveDirectoryW(folder.c_str()));
        }
    }
}

// The same planted folder in a command run through the command processor, as the rescan once
// ran: the variable is expanded inside the quotes and the tool is handed another script than the
// one written. (Windows' command processor then also obeys the "&" and starts the marker; Wine's
// splits the line before it expands variables, so here only the steering shows.)
TEST_F(VolumeRescanTest, ThroughTheCommandProcessorThePlantedFolderSteersTheTool) {
    StandInPartitionTool tool;
    ASSERT_TRUE(tool.installed());
    Marker marker;
    ASSERT_TRUE(marker.installed());
    VariableScope injection(L"VQINJ", L"\" & " + marker.path() + L" & \"");
    const std::wstring script = TemporaryFolder() + L"a%VQINJ%b\\jms1.tmp";
    std::wstring commandLine = L"cmd.exe /c \"\"" + tool.path() + L"\" /s \"" + script + L"\" > nul\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    ASSERT_TRUE(testsupport::CreateProcessPatiently((SystemFolder() + L"\\cmd.exe").c_str(), commandLine.data(), false,
                                                    CREATE_NO_WINDOW, &startup, &started));
    base::UniqueHandle process(started.hProcess);
    base::UniqueHandle thread(started.hThread);
    ASSERT_EQ(::WaitForSingleObject(process.get(), testsupport::kProgramEndsMs), WAIT_OBJECT_0);
    const auto runs = tool.Runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(Value(runs[0], L"script"), TemporaryFolder() + L"a") << Narrow(Value(runs[0], L"command"));
}

// Of the handles this process may pass on, the tool gets none but its standard handles.
TEST_F(VolumeRescanTest, TheToolInheritsNoOtherHandle) {
    StandInPartitionTool tool;
    ASSERT_TRUE(tool.installed());
    const std::wstring probePath = TemporaryFolder() + L"velquora-probe-" + std::to_wstring(::GetCurrentProcessId());
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    base::UniqueFileHandle probe(::CreateFileW(probePath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                               &inheritable, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    ASSERT_TRUE(probe.valid());
    const auto value = static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(probe.get()));
    ASSERT_TRUE(tool.SetBehaviour("probe=" + std::to_string(value) + "\n"));
    const std::wstring probeName = probePath.substr(probePath.rfind(L'\\') + 1);

    // Started with every inheritable handle, the stand-in finds the probe.
    std::wstring commandLine = L"\"" + tool.path() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    ASSERT_TRUE(testsupport::CreateProcessPatiently(tool.path().c_str(), commandLine.data(), true, CREATE_NO_WINDOW,
                                                    &startup, &started));
    base::UniqueHandle process(started.hProcess);
    base::UniqueHandle thread(started.hThread);
    ASSERT_EQ(::WaitForSingleObject(process.get(), testsupport::kProgramEndsMs), WAIT_OBJECT_0);
    auto runs = tool.Runs();
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_NE(Value(runs[0], L"probeTarget").find(probeName), std::wstring::npos)
        << "the probe does not work: " << Narrow(Value(runs[0], L"probeTarget"));

    ASSERT_EQ(RescanVolumes(), 1);
    runs = tool.Runs();
    ASSERT_EQ(runs.size(), 2u);
    const std::wstring target = Value(runs[1], L"probeTarget");
    EXPECT_EQ(target.find(probeName), std::wstring::npos) << Narrow(target);
}

// A tool that never ends holds the caller no longer than the bound (and the time to end it):
// it is ended, and its script and folder are removed.
TEST_F(VolumeRescanTest, AToolThatNeverEndsIsEndedAtTheBound) {
    StandInPartitionTool tool;
    ASSERT_TRUE(tool.installed());
    ASSERT_TRUE(tool.SetBehaviour("hang=1\n"));
    const std::size_t before = RescanFoldersLeft();
    constexpr DWORD kLimitMs = 3000;
    // The rescan on a thread of its own, so that a rescan that does not come back fails this test
    // instead of hanging it.
    struct Outcome {
        base::CriticalSection lock;
        std::atomic<int> result{-1};
        std::atomic<unsigned long long> elapsedMs{0};
    };
    auto outcome = std::make_shared<Outcome>();
    std::thread rescan([outcome] {
        const unsigned long long start = ::GetTickCount64();
        outcome->result = RescanVolumesWithin(outcome->lock, kLimitMs);
        outcome->elapsedMs = ::GetTickCount64() - start;
    });
    const unsigned long long end = ::GetTickCount64() + 60000;
    while (outcome->result == -1 && ::GetTickCount64() < end) {
        ::Sleep(50);
    }
    const bool cameBack = outcome->result != -1;
    if (!cameBack) {
        StandInPartitionTool::EndRunningOnes();  // so that the thread can be joined
    }
    rescan.join();
    ASSERT_TRUE(cameBack) << "the rescan did not come back within a minute";

    EXPECT_EQ(outcome->result, 1);
    EXPECT_GE(outcome->elapsedMs, kLimitMs);
    ASSERT_EQ(tool.Runs().size(), 1u) << "the stand-in never ran";
    EXPECT_TRUE(PartitionToolsOfThisProcess().empty()) << "the tool still runs";
    EXPECT_FALSE(Exists(Value(tool.Runs()[0], L"script")));
    EXPECT_EQ(RescanFoldersLeft(), before);
}

// The folder maker seam: what the rescan asks for when it makes its folder, and what it does when
// the system refuses.
struct FolderRequests {
    std::vector<std::wstring> folders;
    std::vector<std::wstring> descriptors;  // as SDDL: owner and DACL
    std::vector<BOOL> inheritable;
    int refuse = 0;  // requests refused before the real creation
    DWORD refusal = ERROR_ALREADY_EXISTS;
};
FolderRequests* folderRequests = nullptr;

BOOL WINAPI RecordingFolderMaker(LPCWSTR folder, LPSECURITY_ATTRIBUTES attributes) {
    FolderRequests& requests = *folderRequests;
    requests.folders.push_back(folder);
    std::wstring sddl = L"<no descriptor>";
    LPWSTR text = nullptr;
    if (attributes != nullptr && attributes->lpSecurityDescriptor != nullptr &&
        ::ConvertSecurityDescriptorToStringSecurityDescriptorW(attributes->lpSecurityDescriptor, SDDL_REVISION_1,
                                                               OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                                               &text, nullptr)) {
        sddl = text;
        ::LocalFree(text);
    }
    requests.descriptors.push_back(sddl);
    requests.inheritable.push_back(attributes != nullptr ? attributes->bInheritHandle : TRUE);
    if (static_cast<int>(requests.folders.size()) <= requests.refuse) {
        ::SetLastError(requests.refusal);
        return FALSE;
    }
    return ::CreateDirectoryW(folder, attributes);
}

class FolderRequestScope {
public:
    explicit FolderRequestScope(FolderRequests& requests) { folderRequests = &requests; }
    ~FolderRequestScope() { folderRequests = nullptr; }
    FolderRequestScope(const FolderRequestScope&) = delete;
    FolderRequestScope& operator=(const FolderRequestScope&) = delete;
};

// Owner Administrators; only SYSTEM and Administrators, nothing inherited from the parent.
TEST_F(VolumeRescanTest, TheScriptsFolderIsMadeForAdministratorsAndSystemOnly) {
    StandInPartitionTool tool;
    ASSERT_TRUE(tool.installed());
    FolderRequests requests;
    FolderRequestScope scope(requests);
    base::CriticalSection lock;
    EXPECT_EQ(RescanVolumesWithin(lock, kRescanToolLimitMs, &RecordingFolderMaker), 1);

    ASSERT_EQ(requests.folders.size(), 1u);
    EXPECT_EQ(requests.descriptors[0], L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)");
    EXPECT_FALSE(requests.inheritable[0]);
    const auto runs = tool.Runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(Value(runs[0], L"script"), requests.folders[0] + L"\\jmpart.txt");
    EXPECT_FALSE(Exists(requests.folders[0]));
}

struct RefusedFolderCase {
    const char* label;
    int refuse;
    DWORD refusal;
    int result;
    std::size_t requests;
    std::size_t runs;
};

// A name that is taken is never adopted: the next unguessable one is tried, a few times; any
// other refusal ends the rescan before the tool.
TEST_F(VolumeRescanTest, AFolderThatCannotBeMadeIsNeverAdopted) {
    const RefusedFolderCase cases[] = {
        {"a name taken: the next one", 1, ERROR_ALREADY_EXISTS, 1, 2, 1},
        {"every name taken", 1000, ERROR_ALREADY_EXISTS, 0, static_cast<std::size_t>(kRescanFolderAttempts), 0},
        {"no right to make it", 1000, ERROR_ACCESS_DENIED, 0, 1, 0},
    };
    for (const RefusedFolderCase& c : cases) {
        SCOPED_TRACE(c.label);
        StandInPartitionTool tool;
        ASSERT_TRUE(tool.installed());
        const std::size_t before = RescanFoldersLeft();
        FolderRequests requests;
        requests.refuse = c.refuse;
        requests.refusal = c.refusal;
        FolderRequestScope scope(requests);
        base::CriticalSection lock;
        EXPECT_EQ(RescanVolumesWithin(lock, kRescanToolLimitMs, &RecordingFolderMaker), c.result);
        EXPECT_EQ(requests.folders.size(), c.requests);
        EXPECT_EQ(std::set<std::wstring>(requests.folders.begin(), requests.folders.end()).size(),
                  requests.folders.size())
            << "a name was asked for twice";
        EXPECT_EQ(tool.Runs().size(), c.runs);
        EXPECT_EQ(RescanFoldersLeft(), before);
    }
}

// The command line comes back to the tool argument by argument, whatever the arguments hold.
TEST(SystemToolCommandLine, EachArgumentComesBackWhole) {
    const std::wstring program = L"C:\\Windows\\system32\\diskpart.exe";
    const std::wstring arguments[] = {
        L"C:\\Windows\\Temp\\jms0123\\jmpart.txt",
        L"with  blanks",
        L"C:\\a folder\\",
        L"C:\\two backslashes\\\\",
        L"a\"quote",
        L"backslashes\\\\\"and a quote",
        L"",
        L"%VQINJ% & ^ \" | < >",
        L"\\\\server\\share\\file",
    };
    for (const std::wstring& argument : arguments) {
        SCOPED_TRACE(Narrow(argument));
        const std::wstring commandLine = system_tool::BuildCommandLine(program, {L"/s", argument});
        int count = 0;
        LPWSTR* parsed = ::CommandLineToArgvW(commandLine.c_str(), &count);
        ASSERT_NE(parsed, nullptr);
        ASSERT_EQ(count, 3) << Narrow(commandLine);
        EXPECT_EQ(std::wstring(parsed[0]), program);
        EXPECT_EQ(std::wstring(parsed[1]), L"/s");
        EXPECT_EQ(std::wstring(parsed[2]), argument) << Narrow(commandLine);
        ::LocalFree(parsed);
    }
    EXPECT_EQ(system_tool::BuildCommandLine(L"C:\\a\"b.exe", {}), L"");
    EXPECT_EQ(system_tool::BuildCommandLine(L"", {L"x"}), L"");
}

TEST(SystemToolEnvironment, OnlyVariablesOfTheSystemsFolders) {
    const std::wstring block = system_tool::SystemEnvironmentBlock(L"C:\\Windows", L"C:\\Windows\\system32");
    std::vector<std::wstring> entries;
    for (std::size_t at = 0; at < block.size() && block[at] != L'\0'; at = block.find(L'\0', at) + 1) {
        entries.push_back(block.c_str() + at);
    }
    const std::vector<std::wstring> expected = {
        L"PATH=C:\\Windows\\system32;C:\\Windows", L"SystemDrive=C:",      L"SystemRoot=C:\\Windows",
        L"TEMP=C:\\Windows\\Temp",                 L"TMP=C:\\Windows\\Temp", L"windir=C:\\Windows",
    };
    EXPECT_EQ(entries, expected);
    ASSERT_GE(block.size(), 2u);
    EXPECT_EQ(block.substr(block.size() - 2), std::wstring(2, L'\0')) << "the block ends with an empty text";
    for (std::size_t i = 1; i < entries.size(); ++i) {
        const std::wstring left = entries[i - 1].substr(0, entries[i - 1].find(L'='));
        const std::wstring right = entries[i].substr(0, entries[i].find(L'='));
        EXPECT_EQ(::CompareStringOrdinal(left.c_str(), -1, right.c_str(), -1, TRUE), CSTR_LESS_THAN)
            << "sorted by name without regard to case";
    }
    EXPECT_EQ(system_tool::SystemEnvironmentBlock(L"", L"C:\\Windows\\system32"), L"");
    EXPECT_EQ(system_tool::SystemEnvironmentBlock(L"Windows", L"C:\\Windows\\system32"), L"");
}

// An unlock through the window rescans once the drive is open.
TEST_F(MainWindowTest, UnlockRescansTheVolumes) {
    StandInPartitionTool tool;
    ASSERT_TRUE(tool.installed());
    ASSERT_TRUE(AddDrive(L"VQSCAN000001", L"--password abc123 --locked"));
    ASSERT_TRUE(OpenWindow());
    ASSERT_TRUE(driver_.Type(L"login_edit", L"abc123"));
    driver_.PressEnter();
    ASSERT_TRUE(WaitFor([&] { return driver_.Page() == kPageUnlocked && !tool.Runs().empty(); }, testsupport::kWindowFollowsMs));
    const auto runs = tool.Runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(Value(runs[0], L"content"), L"rescan\\r\\n");
    EXPECT_EQ(Value(runs[0], L"readError"), L"0");
}

TEST(FileExistsTest, OnlyFilesThatCanBeRead) {
    const std::wstring folder = TemporaryFolder();
    const std::wstring file = folder + L"velquora-exists-" + std::to_wstring(::GetCurrentProcessId()) + L".txt";
    HANDLE created = ::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(created, INVALID_HANDLE_VALUE);
    ::CloseHandle(created);
    EXPECT_TRUE(FileExists(file.c_str()));
    EXPECT_FALSE(FileExists(folder.c_str()));
    EXPECT_FALSE(FileExists((folder + L"velquora-no-such-file.txt").c_str()));
    EXPECT_FALSE(FileExists(L""));
    // Held open by somebody who shares nothing: it cannot be opened for reading.
    HANDLE held = ::CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(FileExists(file.c_str()));
    ::CloseHandle(held);
    ::DeleteFileW(file.c_str());
}

}  // namespace
