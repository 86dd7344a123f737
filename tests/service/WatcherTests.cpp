// The drive watcher inside the running service, against emulated drives (bridgesim) and a
// stand-in client at the client's fixed path that records every start.

#include "Emulator.h"
#include "ProgramRun.h"
#include "TestSupport.h"
#include "TestText.h"
#include "service/DriveWatcher.h"
#include "service/ServiceHost.h"

#include "base/ScopeExit.h"

#include <gtest/gtest.h>
#include <sddl.h>
#include <tlhelp32.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <utility>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testsupport::kServiceName;

using namespace testsupport;

constexpr const char* kClientFolder = "C:\\ProgramData\\Halvenmoor\\VelquoraSSD";
constexpr const char* kClientExe = "VelquoraSSD.exe";
// Longer than three ticks: time enough for the watcher to have acted if it were going to.
constexpr DWORD kQuietWaitMs = 3500;
constexpr DWORD kLaunchTimeoutMs = testsupport::kServiceStateMs;

std::string StartsFile() { return watcher::ClientPath() + ".starts"; }
int Starts() { return CountLines(StartsFile()); }

// What the stand-in client recorded at its last start: process id, account SID, session.
struct StartRecord {
    unsigned long processId = 0;
    std::string sid;
    unsigned long session = ~0ul;
};

StartRecord LastStart() {
    std::istringstream lines(ReadTextFile(StartsFile()));
    std::string line;
    std::string last;
    while (std::getline(lines, line)) {
        if (!line.empty()) {
            last = line;
        }
    }
    StartRecord record;
    std::istringstream fields(last);
    fields >> record.processId >> record.sid >> record.session;
    return record;
}

// The emulator keeps its drives in "%ProgramData%\\JMBridgeSim" unless JMBRIDGE_STATE_DIR says
// otherwise, and under Wine a service's environment names another ProgramData than a user's.
// The drives are therefore defined in every folder that the service or the test may read.
std::string ProgramDataOfService() {
    const std::string probe = ProgramFolder() + "standin.exe";
    const char* name = "VelquoraEnvironmentProbe";
    const std::string envFile = probe + ".env";
    ::DeleteFileA(envFile.c_str());
    if (!RemoveService(name) || !CreateTestService(name, QuotedPath(probe) + " --service probe")) {
        return {};
    }
    {
        base::UniqueServiceHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
        base::UniqueServiceHandle service(::OpenServiceA(manager.get(), name, SERVICE_START));
        if (!service || !::StartServiceA(service.get(), 0, nullptr)) {
            return {};
        }
    }
    WaitFor([&] { return EntryExists(Wide(envFile)); }, testsupport::kServiceStateMs);
    std::string programData = ReadTextFile(envFile);
    (void)RemoveService(name);
    ::DeleteFileA(envFile.c_str());
    return programData;
}

std::vector<std::string> StateFolders() {
    static const std::vector<std::string> folders = [] {
        std::vector<std::string> result{std::string()};  // empty: the emulator's own default
        char own[MAX_PATH] = {};
        ::GetEnvironmentVariableA("ProgramData", own, MAX_PATH);
        const std::string service = ProgramDataOfService();
        std::printf("ProgramData of the test: %s, of a service: %s\n", own, service.c_str());
        if (!service.empty() && _stricmp(service.c_str(), own) != 0) {
            result.push_back(service + "\\JMBridgeSim");
        }
        return result;
    }();
    return folders;
}

bool BridgesimIn(const std::string& stateFolder, const std::string& arguments, std::string* output = nullptr) {
    const ProcessResult run = RunBridgesimIn(Wide(stateFolder), Wide(arguments));
    if (output != nullptr) {
        *output = run.output;
    } else if (run.exitCode != 0) {
        std::printf("bridgesim %s (state %s): exit %lu: %s%s\n", arguments.c_str(), stateFolder.c_str(), run.exitCode,
                    run.output.c_str(), run.errors.c_str());
    }
    return run.exitCode == 0;
}

bool Bridgesim(const std::string& arguments) {
    bool all = true;
    for (const std::string& folder : StateFolders()) {
        all = BridgesimIn(folder, arguments) && all;
    }
    return all;
}

void RemoveAllDrives() {
    for (const std::string& folder : StateFolders()) {
        std::string output;
        (void)BridgesimIn(folder, "list", &output);
        for (const std::string& serial : ListedSerials(output)) {
            (void)BridgesimIn(folder, "remove " + serial);
        }
    }
}

BridgesimRunner RunnerIn(const std::string& stateFolder) {
    return [stateFolder](const std::string& arguments, std::string* output) -> unsigned long {
        const ProcessResult run = RunBridgesimIn(Wide(stateFolder), Wide(arguments));
        if (output != nullptr) {
            *output = run.output;
        }
        return run.exitCode;
    };
}

// Waits until the running service's watcher has listed the drives once more from now on, in
// whichever of the state folders it reads. No fixed pause, so a slow machine only waits longer.
bool WaitForAWatcherListing(DWORD timeoutMs) {
    bool armed = true;
    for (const std::string& folder : StateFolders()) {
        armed = ArmListingSentinel(RunnerIn(folder)) && armed;
    }
    return armed && WaitFor(
                        [] {
                            for (const std::string& folder : StateFolders()) {
                                if (ListingSentinelUsed(RunnerIn(folder))) {
                                    return true;
                                }
                            }
                            return false;
                        },
                        timeoutMs, 200);
}

// Reads what a running process writes to the debugger output, as a debugger attached to it.
// Events are handled only while Collect runs; the process waits in between.
class DebugOutputReader {
public:
    ~DebugOutputReader() { Detach(); }

    [[nodiscard]] bool Attach(DWORD processId) {
        if (!::DebugActiveProcess(processId)) {
            return false;
        }
        processId_ = processId;
        ::DebugSetProcessKillOnExit(FALSE);  // the service lives on when the test ends
        return true;
    }

    void Detach() {
        if (processId_ != 0) {
            // Let every stopped event go before leaving.
            (void)Collect([](const std::vector<std::string>&) { return false; }, 200);
            ::DebugActiveProcessStop(processId_);
            processId_ = 0;
        }
        process_.reset();
    }

    // Handles debug events until `enough` holds for the lines read so far, at most `timeoutMs`.
    bool Collect(const std::function<bool(const std::vector<std::string>&)>& enough, DWORD timeoutMs) {
        const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
        while (!enough(lines_)) {
            const ULONGLONG now = ::GetTickCount64();
            if (now >= deadline) {
                return false;
            }
            DEBUG_EVENT event{};
            if (!::WaitForDebugEvent(&event, static_cast<DWORD>(deadline - now))) {
                continue;
            }
            DWORD continueStatus = DBG_CONTINUE;
            switch (event.dwDebugEventCode) {
            case CREATE_PROCESS_DEBUG_EVENT:
                process_.reset(event.u.CreateProcessInfo.hProcess);
                if (event.u.CreateProcessInfo.hFile != nullptr) {
                    ::CloseHandle(event.u.CreateProcessInfo.hFile);
                }
                break;
            case LOAD_DLL_DEBUG_EVENT:
                if (event.u.LoadDll.hFile != nullptr) {
                    ::CloseHandle(event.u.LoadDll.hFile);
                }
                break;
            case EXCEPTION_DEBUG_EVENT:
                if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT) {
                    continueStatus = DBG_EXCEPTION_NOT_HANDLED;
                }
                break;
            case OUTPUT_DEBUG_STRING_EVENT: {
                const OUTPUT_DEBUG_STRING_INFO& info = event.u.DebugString;
                std::string text(info.nDebugStringLength, '\0');
                SIZE_T read = 0;
                if (!info.fUnicode && process_ &&
                    ::ReadProcessMemory(process_.get(), info.lpDebugStringData, text.data(), text.size(), &read)) {
                    text.resize(std::strlen(text.c_str()));
                    lines_.push_back(text);
                }
                break;
            }
            default:
                break;
            }
            ::ContinueDebugEvent(event.dwProcessId, event.dwThreadId, continueStatus);
        }
        return true;
    }

    [[nodiscard]] const std::vector<std::string>& lines() const noexcept { return lines_; }

private:
    DWORD processId_ = 0;
    base::UniqueHandle process_;
    std::vector<std::string> lines_;
};

int CountOf(const std::vector<std::string>& lines, const char* text) {
    int count = 0;
    for (const std::string& line : lines) {
        count += line == text ? 1 : 0;
    }
    return count;
}

constexpr const char* kLaunchFailedLine = "CreateProcessAsUser FAILD!\r\n";
constexpr const char* kLaunchSucceededLine = "CreateProcessAsUser OK!\r\n";

bool PlaceStandInClient() {
    return ::CopyFileA((ProgramFolder() + "standin.exe").c_str(), watcher::ClientPath().c_str(), FALSE) != FALSE;
}

class WatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!EntryExists(Wide(ProgramFolder() + "bridgesim.exe")) || !EntryExists(Wide(ProgramFolder() + "JMUsbDll.dll"))) {
            GTEST_SKIP() << "the drive emulator is not built";
        }
        TerminateProcessesNamed(kClientExe);
        ASSERT_TRUE(RemoveService(kServiceName));
        RemoveAllDrives();
        RemoveTree(kClientFolder);
        ASSERT_TRUE(CreateFolders(kClientFolder));
        ASSERT_TRUE(PlaceStandInClient());
        // The real service, installed and started by running the program by hand from the
        // program folder, with the emulator's drive library beside it.
        ASSERT_TRUE(PlaceServerInProgramFolder());
        ProgramRun run = RunProgramAnsweringBoxes(QuotedPath(InstalledServerPath()), PressOk);
        ASSERT_TRUE(run.ended);
        ASSERT_TRUE(run.boxes.empty());
        ASSERT_TRUE(WaitForServiceState(kServiceName, SERVICE_RUNNING, testsupport::kServiceStateMs));
    }
    void TearDown() override {
        EXPECT_TRUE(RemoveService(kServiceName));
        TerminateProcessesNamed(kClientExe);
        RemoveAllDrives();
        RemoveTree(kClientFolder);
    }

    static bool WaitForStarts(int count) {
        const ULONGLONG since = ::GetTickCount64();
        const bool reached = WaitFor([count] { return Starts() >= count; }, kLaunchTimeoutMs, 100);
        std::printf("client start %d seen after %llu ms\n", count,
                    static_cast<unsigned long long>(::GetTickCount64() - since));
        return reached;
    }
};

TEST_F(WatcherTest, LockedDriveStartsTheClientOncePerAttachment) {
    for (const std::string& folder : StateFolders()) {
        ASSERT_TRUE(EnsureListingSentinel(RunnerIn(folder))) << folder;
    }
    ASSERT_TRUE(Bridgesim("add VQLOCKED0001 --password secret1 --locked"));
    ASSERT_TRUE(Bridgesim("plug VQLOCKED0001"));
    ASSERT_TRUE(WaitForStarts(1));
    EXPECT_TRUE(WaitFor([] { return CountProcessesNamed(kClientExe) == 1; }, testsupport::kServiceStateMs));
    // The client runs as the user at the console, in the console's session, never as the
    // service's own account.
    const StartRecord started = LastStart();
    EXPECT_NE(started.sid, "S-1-5-18");
    EXPECT_EQ(started.sid, Narrow(OwnAccountSid()));
    EXPECT_EQ(started.session, ::WTSGetActiveConsoleSessionId());

    // The user closes the client while the drive stays attached and locked: nothing more.
    EXPECT_EQ(TerminateProcessesNamed(kClientExe), 1);
    ::Sleep(kQuietWaitMs);
    EXPECT_EQ(Starts(), 1);
    EXPECT_EQ(CountProcessesNamed(kClientExe), 0);

    // Every drive of the brand detached (another vendor's drive stays), seen by the watcher, then
    // the locked drive again: one more start.
    ASSERT_TRUE(Bridgesim("unplug VQLOCKED0001"));
    ASSERT_TRUE(WaitForAWatcherListing(kLaunchTimeoutMs)) << "the watcher lists while no drive of the brand is there";
    EXPECT_EQ(Starts(), 1);
    ASSERT_TRUE(Bridgesim("plug VQLOCKED0001"));
    ASSERT_TRUE(WaitForStarts(2));
    ::Sleep(kQuietWaitMs);
    EXPECT_EQ(Starts(), 2);
}

TEST_F(WatcherTest, UnlockedAndPasswordFreeDrivesStartNothing) {
    ASSERT_TRUE(Bridgesim("add VQOPEN000001"));
    ASSERT_TRUE(Bridgesim("add VQUNLOCK0001 --password secret1"));
    ASSERT_TRUE(Bridgesim("plug VQOPEN000001"));
    ASSERT_TRUE(Bridgesim("plug VQUNLOCK0001"));
    ::Sleep(kQuietWaitMs);
    EXPECT_EQ(Starts(), 0);
    EXPECT_EQ(CountProcessesNamed(kClientExe), 0);

    // Locking the attached drive is what starts the client.
    ASSERT_TRUE(Bridgesim("lock VQUNLOCK0001"));
    EXPECT_TRUE(WaitForStarts(1));
}

TEST_F(WatcherTest, SecondOfTwoDrivesBeingLockedStartsTheClient) {
    ASSERT_TRUE(Bridgesim("add VQFIRST00001 --password secret1"));
    ASSERT_TRUE(Bridgesim("add VQSECOND0001 --password secret2 --locked"));
    ASSERT_TRUE(Bridgesim("plug VQFIRST00001"));
    ASSERT_TRUE(Bridgesim("plug VQSECOND0001"));
    ASSERT_TRUE(WaitForStarts(1));
    ::Sleep(kQuietWaitMs);
    EXPECT_EQ(Starts(), 1);
}

// Whether the process has a module of that name loaded.
bool HasModule(DWORD processId, const wchar_t* name) {
    base::UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, processId));
    if (!snapshot || snapshot.get() == INVALID_HANDLE_VALUE) {
        return false;
    }
    MODULEENTRY32W module{};
    module.dwSize = sizeof module;
    for (BOOL more = ::Module32FirstW(snapshot.get(), &module); more; more = ::Module32NextW(snapshot.get(), &module)) {
        if (::_wcsicmp(module.szModule, name) == 0) {
            return true;
        }
    }
    return false;
}

// For a failure: whether the service's process still runs and has the bridge library, the state
// the SCM shows, the lines the debugger read and how each state folder lists the drives.
std::string WhatTheServiceDid(DWORD serviceProcess, const std::vector<std::string>& lines) {
    base::UniqueHandle process(::OpenProcess(SYNCHRONIZE, FALSE, serviceProcess));
    std::string said = "service process " + std::to_string(serviceProcess) +
                       (process && ::WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT ? " runs" : " is gone") +
                       (HasModule(serviceProcess, L"JMUsbDll.dll") ? " with" : " without") + " the bridge library" +
                       ", SCM state " + std::to_string(QueryService(kServiceName).status.dwCurrentState) + ", " +
                       std::to_string(lines.size()) + " debugger line(s)";
    for (const std::string& line : lines) {
        said += "\n  " + line;
    }
    for (const std::string& folder : StateFolders()) {
        std::string listing;
        (void)BridgesimIn(folder, "list", &listing);
        said += "\nstate " + (folder.empty() ? std::string("(default)") : folder) + ":\n" + listing;
    }
    return said;
}

TEST_F(WatcherTest, MissingClientIsTriedAgainAtEveryTick) {
    ASSERT_TRUE(::DeleteFileA(watcher::ClientPath().c_str()));
    const DWORD serviceProcess = ServiceProcessId(kServiceName);
    ASSERT_NE(serviceProcess, 0u);
    DebugOutputReader debugOutput;
    if (!debugOutput.Attach(serviceProcess)) {
        GTEST_SKIP() << "cannot attach to the service as a debugger: error " << ::GetLastError();
    }
    ASSERT_TRUE(Bridgesim("add VQLOCKED0002 --password secret1 --locked"));
    ASSERT_TRUE(Bridgesim("plug VQLOCKED0002"));

    // One failed launch per tick, each written to the debugger output, and nothing started.
    const bool triedAgain = debugOutput.Collect(
        [](const std::vector<std::string>& lines) { return CountOf(lines, kLaunchFailedLine) >= 3; },
        kLaunchTimeoutMs);
    EXPECT_TRUE(triedAgain) << WhatTheServiceDid(serviceProcess, debugOutput.lines());
    EXPECT_EQ(CountOf(debugOutput.lines(), kLaunchSucceededLine), 0);
    EXPECT_EQ(CountProcessesNamed(kClientExe), 0);

    // The failed launches did not count as a launch: once the program is there, it starts.
    ASSERT_TRUE(PlaceStandInClient());
    EXPECT_TRUE(debugOutput.Collect(
        [](const std::vector<std::string>& lines) { return CountOf(lines, kLaunchSucceededLine) >= 1; },
        kLaunchTimeoutMs));
    debugOutput.Detach();
    EXPECT_TRUE(WaitForStarts(1));
    for (const std::string& line : debugOutput.lines()) {
        EXPECT_TRUE(line == kLaunchFailedLine || line == kLaunchSucceededLine) << line;
    }
}

// The bridge library could not be bound when the service started (it was not there, as when its
// folder's check meets an entry being replaced): the watcher binds it at a later tick, and the
// locked drive starts the client. A marker library in the system folder, where the library is
// looked for last, shows that the service tried and failed before the library came.
TEST_F(WatcherTest, BridgeLibraryThatCameAfterTheStartIsBoundAtALaterTick) {
    const std::string marker = ProgramFolder() + "library_marker.dll";
    if (!EntryExists(Wide(marker))) {
        GTEST_SKIP() << "the marker library is not built";
    }
    char systemFolder[MAX_PATH] = {};
    ASSERT_GT(::GetSystemDirectoryA(systemFolder, MAX_PATH), 0u);
    const std::string planted = std::string(systemFolder) + "\\JMUsbDll.dll";
    const std::string library = std::string(kClientFolder) + "\\JMUsbDll.dll";
    ASSERT_TRUE(RemoveService(kServiceName));
    const base::ScopeExit removePlanted([&] {
        EXPECT_TRUE(RemoveService(kServiceName));
        ::DeleteFileA(planted.c_str());
        ::DeleteFileA((planted + ".loaded").c_str());
    });
    ASSERT_TRUE(WaitFor([] { return CountProcessesNamed("VelquoraSSDServer.exe") == 0; }, kProcessGoesMs));
    ASSERT_TRUE(::DeleteFileA(library.c_str()));
    ASSERT_TRUE(::CopyFileA(marker.c_str(), planted.c_str(), FALSE));
    ProgramRun run = RunProgramAnsweringBoxes(QuotedPath(InstalledServerPath()), PressOk);
    ASSERT_TRUE(run.ended);
    ASSERT_TRUE(run.boxes.empty());
    ASSERT_TRUE(WaitForServiceState(kServiceName, SERVICE_RUNNING, kServiceStateMs));
    ASSERT_TRUE(WaitFor([&] { return EntryExists(Wide(planted + ".loaded")); }, kServiceStateMs))
        << "the service never looked for the library";

    ASSERT_TRUE(Bridgesim("add VQLOCKED0005 --password secret1 --locked"));
    ASSERT_TRUE(Bridgesim("plug VQLOCKED0005"));
    ASSERT_TRUE(::CopyFileA((ProgramFolder() + "JMUsbDll.dll").c_str(), library.c_str(), FALSE));
    EXPECT_TRUE(WaitForStarts(1)) << WhatTheServiceDid(ServiceProcessId(kServiceName), {});
}

TEST_F(WatcherTest, ClientStartedByHandAndClosedLaterIsStartedAgain) {
    ChildProcess byHand;
    ASSERT_TRUE(byHand.Start(QuotedPath(watcher::ClientPath())));
    ASSERT_TRUE(WaitForStarts(1));
    ASSERT_TRUE(Bridgesim("add VQLOCKED0003 --password secret1 --locked"));
    ASSERT_TRUE(Bridgesim("plug VQLOCKED0003"));
    ::Sleep(kQuietWaitMs);
    EXPECT_EQ(Starts(), 1) << "the client runs: nothing is started";

    byHand.Terminate();
    EXPECT_TRUE(WaitForStarts(2)) << "the watcher had not started it itself";
}

// A program of the client's name that an ordinary user runs from a folder of their own is no
// client: the locked drive still starts the program folder's client, beside it.
TEST_F(WatcherTest, AProgramOfTheClientsNameFromAnotherFolderDoesNotStopTheStart) {
    const std::string folder = "C:\\VelquoraSquatter";
    const std::string squatterPath = folder + "\\" + kClientExe;
    RemoveTree(folder);
    ASSERT_TRUE(CreateFolders(folder));
    ASSERT_TRUE(::CopyFileA((ProgramFolder() + "standin.exe").c_str(), squatterPath.c_str(), FALSE));
    ChildProcess squatter;
    ASSERT_TRUE(squatter.Start(QuotedPath(squatterPath)));
    ASSERT_TRUE(WaitFor([] { return CountProcessesNamed(kClientExe) == 1; }, kLaunchTimeoutMs));

    ASSERT_TRUE(Bridgesim("add VQLOCKED0005 --password secret1 --locked"));
    ASSERT_TRUE(Bridgesim("plug VQLOCKED0005"));
    EXPECT_TRUE(WaitForStarts(1)) << "the squatter silenced the start";
    EXPECT_TRUE(squatter.Running());
    EXPECT_TRUE(WaitFor([] { return CountProcessesNamed(kClientExe) == 2; }, kLaunchTimeoutMs));
    squatter.Terminate();
    (void)squatter.WaitForExit(kLaunchTimeoutMs);
    RemoveTree(folder);
}

// Variables a non-elevated program of the user may plant in HKCU\Environment, restored when the
// test ends.
class PlantedUserVariables {
public:
    PlantedUserVariables() {
        for (const auto& [name, value] : kPlanted) {
            Saved saved{name, false, REG_SZ, {}};
            DWORD size = 0;
            if (::RegGetValueA(HKEY_CURRENT_USER, "Environment", name, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ |
                               RRF_NOEXPAND, &saved.type, nullptr, &size) == ERROR_SUCCESS) {
                saved.value.resize(size);
                saved.existed = ::RegGetValueA(HKEY_CURRENT_USER, "Environment", name,
                                               RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, &saved.type,
                                               saved.value.data(), &size) == ERROR_SUCCESS;
            }
            saved_.push_back(saved);
            planted_ = ::RegSetKeyValueA(HKEY_CURRENT_USER, "Environment", name, REG_SZ, value,
                                         static_cast<DWORD>(std::strlen(value) + 1)) == ERROR_SUCCESS &&
                       planted_;
        }
    }
    ~PlantedUserVariables() {
        for (const Saved& saved : saved_) {
            if (saved.existed) {
                (void)::RegSetKeyValueA(HKEY_CURRENT_USER, "Environment", saved.name, saved.type, saved.value.data(),
                                        static_cast<DWORD>(saved.value.size()));
            } else {
                (void)::RegDeleteKeyValueA(HKEY_CURRENT_USER, "Environment", saved.name);
            }
        }
    }
    PlantedUserVariables(const PlantedUserVariables&) = delete;
    PlantedUserVariables& operator=(const PlantedUserVariables&) = delete;

    [[nodiscard]] bool planted() const { return planted_; }

    static constexpr std::pair<const char*, const char*> kPlanted[] = {
        {"VQPLANTED", "planted-by-the-user"},
        {"TEMP", "C:\\planted\\temp"},
        {"TMP", "C:\\planted\\tmp"},
        {"windir", "C:\\planted\\windows"},
        {"PATH", "C:\\planted\\bin"},
    };

private:
    struct Saved {
        const char* name;
        bool existed;
        DWORD type;
        std::vector<char> value;
    };
    std::vector<Saved> saved_;
    bool planted_ = true;
};

std::string EnvironmentFile() { return watcher::ClientPath() + ".environment"; }

// The client the service starts gets an environment and a current folder of the system's making,
// with the profile folders of the account it runs as: nothing the user planted in
// HKCU\Environment reaches it.
TEST_F(WatcherTest, ClientSeesNoneOfTheVariablesPlantedInTheUsersEnvironment) {
    ::DeleteFileA(EnvironmentFile().c_str());
    PlantedUserVariables planted;
    ASSERT_TRUE(planted.planted());
    ASSERT_TRUE(Bridgesim("add VQLOCKED0004 --password secret1 --locked"));
    ASSERT_TRUE(Bridgesim("plug VQLOCKED0004"));
    ASSERT_TRUE(WaitForStarts(1));
    const std::string environment = ReadTextFile(EnvironmentFile());
    ASSERT_NE(environment.find("cd="), std::string::npos) << environment;
    for (const auto& [name, value] : PlantedUserVariables::kPlanted) {
        EXPECT_EQ(environment.find(value), std::string::npos) << name << "\n" << environment;
    }
    EXPECT_EQ(environment.find("VQPLANTED"), std::string::npos) << environment;

    char systemFolder[MAX_PATH] = {};
    char windowsFolder[MAX_PATH] = {};
    ASSERT_GT(::GetSystemDirectoryA(systemFolder, MAX_PATH), 0u);
    ASSERT_GT(::GetSystemWindowsDirectoryA(windowsFolder, MAX_PATH), 0u);
    std::istringstream lines(environment);
    std::map<std::string, std::string> variables;
    for (std::string line; std::getline(lines, line);) {
        const std::size_t equals = line.find('=', 1);
        if (equals != std::string::npos) {
            std::string name = line.substr(0, equals);
            for (char& c : name) {
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            }
            variables[name] = line.substr(equals + 1);
        }
    }
    EXPECT_EQ(_stricmp(variables["CD"].c_str(), systemFolder), 0) << variables["CD"];
    EXPECT_EQ(_stricmp(variables["WINDIR"].c_str(), windowsFolder), 0) << variables["WINDIR"];
    // The per-user folders are the account's own.
    char profile[MAX_PATH] = {};
    ASSERT_GT(::GetEnvironmentVariableA("USERPROFILE", profile, MAX_PATH), 0u);
    EXPECT_EQ(_stricmp(variables["USERPROFILE"].c_str(), profile), 0) << variables["USERPROFILE"];
    EXPECT_EQ(_stricmp(variables["TEMP"].c_str(), (std::string(profile) + "\\AppData\\Local\\Temp").c_str()), 0)
        << variables["TEMP"];
    EXPECT_FALSE(variables["APPDATA"].empty());
    EXPECT_FALSE(variables["LOCALAPPDATA"].empty());
}

}  // namespace
