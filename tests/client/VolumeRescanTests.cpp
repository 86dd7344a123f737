// The volume rescan after an unlock: the system's partition tool, here a stand-in placed in the
// prefix's system folder that records how it was run.

#include "Emulator.h"
#include "MainWindowFixture.h"
#include "client/reset/FileExists.h"
#include "client/reset/RescanScript.h"
#include "client/window/ProcessDriveManager.h"
#include "common/DriveManager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <vector>
#include <string>

namespace {

// A drive manager that binds no SDK: the rescan needs none.
class NoLibrary final : public sdk::LibrarySource {
public:
    HMODULE Load() override { return nullptr; }
    FARPROC Resolve(HMODULE, const char*) override { return nullptr; }
};

std::wstring SystemFolder() {
    wchar_t folder[MAX_PATH] = {};
    UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
    return std::wstring(folder, length);
}

std::wstring TemporaryFolder() {
    wchar_t folder[MAX_PATH] = {};
    DWORD length = ::GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder, length);
}

// Files of the temporary folder whose names start with "jms" or are "jmpart.txt".
int ScriptsIn(const std::wstring& folder) {
    int count = 0;
    for (const wchar_t* pattern : {L"jms*.tmp", L"jmpart.txt"}) {
        WIN32_FIND_DATAW found{};
        HANDLE search = ::FindFirstFileW((folder + pattern).c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) {
            continue;
        }
        do {
            ++count;
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
    }
    return count;
}

// The stand-in as "diskpart.exe" in the system folder for one test, and its record.
class StandInPartitionTool {
public:
    StandInPartitionTool() {
        tool_ = SystemFolder() + L"\\diskpart.exe";
        log_ = TemporaryFolder() + L"diskpart-standin-" + std::to_wstring(::GetCurrentProcessId()) + L".log";
        ::DeleteFileW(log_.c_str());
        installed_ = ::CopyFileW((ExecutableFolder() + L"diskpart_standin.exe").c_str(), tool_.c_str(), FALSE) != 0;
        ::SetEnvironmentVariableW(L"VELQUORA_DISKPART_LOG", log_.c_str());
    }
    ~StandInPartitionTool() {
        ::DeleteFileW(tool_.c_str());
        ::DeleteFileW(log_.c_str());
        ::SetEnvironmentVariableW(L"VELQUORA_DISKPART_LOG", nullptr);
    }
    [[nodiscard]] bool installed() const { return installed_; }
    // Every run's record, in order.
    [[nodiscard]] std::vector<std::map<std::wstring, std::wstring>> Runs() const {
        std::vector<std::map<std::wstring, std::wstring>> runs;
        HANDLE file = ::CreateFileW(log_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            return runs;
        }
        std::wstring text(65536, L'\0');
        DWORD read = 0;
        ::ReadFile(file, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &read, nullptr);
        ::CloseHandle(file);
        text.resize(read / sizeof(wchar_t));
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find(L"\r\n", start);
            std::wstring line = text.substr(start, end - start);
            start = end == std::wstring::npos ? text.size() : end + 2;
            std::size_t equals = line.find(L'=');
            if (equals == std::wstring::npos) {
                continue;
            }
            std::wstring name = line.substr(0, equals);
            if (name == L"command") {
                runs.emplace_back();
            }
            if (!runs.empty()) {
                runs.back()[name] = line.substr(equals + 1);
            }
        }
        return runs;
    }

private:
    std::wstring tool_;
    std::wstring log_;
    bool installed_ = false;
};

// The temporary folder of this process for one scope.
class TemporaryFolderScope {
public:
    explicit TemporaryFolderScope(const std::wstring& folder) {
        wchar_t previous[MAX_PATH] = {};
        DWORD length = ::GetEnvironmentVariableW(L"TMP", previous, MAX_PATH);
        previous_.assign(previous, length < MAX_PATH ? length : 0);
        ::SetEnvironmentVariableW(L"TMP", folder.c_str());
    }
    ~TemporaryFolderScope() { ::SetEnvironmentVariableW(L"TMP", previous_.empty() ? nullptr : previous_.c_str()); }

private:
    std::wstring previous_;
};

// These tests make drive managers of their own, whose binding replaces the process's SDK entries:
// the process-wide manager of earlier window tests is released first, and the next window binds
// the SDK anew.
class VolumeRescanTest : public ::testing::Test {
protected:
    void SetUp() override { ReleaseProcessDriveManager(); }
};

TEST_F(VolumeRescanTest, WithoutThePartitionToolNothingRuns) {
    ASSERT_FALSE(FileExists((SystemFolder() + L"\\diskpart.exe").c_str())) << "the prefix has a partition tool";
    NoLibrary library;
    DriveManager manager(library);
    const int before = ScriptsIn(TemporaryFolder());
    EXPECT_EQ(manager.RescanVolumes(), 0);
    EXPECT_EQ(ScriptsIn(TemporaryFolder()), before);
}

TEST_F(VolumeRescanTest, ToolRunsTheScriptThatNobodyCouldChange) {
    StandInPartitionTool tool;
    ASSERT_TRUE(tool.installed());
    NoLibrary library;
    DriveManager manager(library);
    const std::wstring temporary = TemporaryFolder();
    const int before = ScriptsIn(temporary);
    EXPECT_EQ(manager.RescanVolumes(), 1);

    const auto runs = tool.Runs();
    ASSERT_EQ(runs.size(), 1u) << "one rescan";
    const auto& run = runs[0];
    EXPECT_EQ(run.at(L"content"), L"rescan\\r\\n");
    EXPECT_EQ(run.at(L"writable"), L"0") << "the script could be rewritten while the tool ran";
    EXPECT_EQ(run.at(L"writeError"), std::to_wstring(ERROR_SHARING_VIOLATION));
    const std::wstring& script = run.at(L"script");
    EXPECT_EQ(script.rfind(temporary, 0), 0u) << std::string(script.begin(), script.end());
    EXPECT_NE(script.find(L"\\jms"), std::wstring::npos);
    // The tool by its full path; the script deleted afterwards.
    EXPECT_NE(run.at(L"command").find(SystemFolder() + L"\\diskpart.exe"), std::wstring::npos);
    EXPECT_FALSE(FileExists(script.c_str()));
    EXPECT_EQ(ScriptsIn(temporary), before);
}

// A temporary folder with a blank in its name: the script's path reaches the tool whole.
TEST_F(VolumeRescanTest, TemporaryFolderWithABlank) {
    StandInPartitionTool tool;
    ASSERT_TRUE(tool.installed());
    const std::wstring folder = TemporaryFolder() + L"velquora rescan " + std::to_wstring(::GetCurrentProcessId()) + L"\\";
    ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS);
    {
        TemporaryFolderScope scope(folder);
        ASSERT_EQ(TemporaryFolder(), folder);
        NoLibrary library;
        DriveManager manager(library);
        EXPECT_EQ(manager.RescanVolumes(), 1);
    }
    const auto runs = tool.Runs();
    ASSERT_EQ(runs.size(), 1u);
    const std::wstring& script = runs[0].at(L"script");
    EXPECT_EQ(script.rfind(folder + L"jms", 0), 0u) << std::string(script.begin(), script.end());
    EXPECT_EQ(runs[0].at(L"content"), L"rescan\\r\\n");
    EXPECT_EQ(ScriptsIn(folder), 0);
    ::RemoveDirectoryW(folder.c_str());
}

UINT WINAPI NoUniqueName(LPCWSTR, LPCWSTR, UINT, LPWSTR) {
    ::SetLastError(ERROR_FILE_EXISTS);
    return 0;
}

// When the system can make no unique name, the script is "jmpart.txt" in the temporary folder.
TEST_F(VolumeRescanTest, ScriptNameWithoutAUniqueName) {
    const std::wstring folder = TemporaryFolder();
    EXPECT_EQ(RescanScriptName(folder, &NoUniqueName), folder + L"jmpart.txt");
    const std::wstring unique = RescanScriptName(folder);
    EXPECT_EQ(unique.rfind(folder + L"jms", 0), 0u);
    EXPECT_TRUE(FileExists(unique.c_str()));  // the system created it empty
    ::DeleteFileW(unique.c_str());
}

// An unlock through the window rescans once the drive is open.
TEST_F(MainWindowTest, UnlockRescansTheVolumes) {
    StandInPartitionTool tool;
    ASSERT_TRUE(tool.installed());
    ASSERT_TRUE(AddDrive(L"VQSCAN000001", L"--password abc123 --locked"));
    ASSERT_TRUE(OpenWindow());
    ASSERT_TRUE(driver_.Type(L"login_edit", L"abc123"));
    driver_.PressEnter();
    ASSERT_TRUE(PumpUntil([&] { return driver_.Page() == kPageUnlocked; }, 20000));
    EXPECT_EQ(tool.Runs().size(), 1u);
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
