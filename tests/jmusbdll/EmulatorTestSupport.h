#pragma once
// What the emulator's tests share: the library loaded by name, a fixture with the drives of each
// test's own (the support library's emulator driver), and a top-level window that records device
// events.

#include "Emulator.h"
#include "TestText.h"
#include "TestFolders.h"
#include "base/Win32Handles.h"

#include <JMUsbDll.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace emutest {

// The library's entries, resolved from JMUsbDll.dll beside the test program.
struct Sdk {
#define EMUTEST_ENTRY_FIELD(group, optional, ReturnType, Name, Parameters) ReturnType(JMUSB_API* Name) Parameters = nullptr;
    JMUSB_SDK_ENTRIES(EMUTEST_ENTRY_FIELD)
#undef EMUTEST_ENTRY_FIELD
};

// Loads the library once per process; null when it or one of its entries is missing.
[[nodiscard]] const Sdk* LoadSdk();

using testsupport::Narrow;
using testsupport::Wide;
using testsupport::ProcessResult;
using testsupport::RunBridgesim;

// A 64-byte path buffer.
struct Path64 {
    char bytes[jmusb::kPathBytes] = {};
    explicit Path64(const std::string& text);
};

// A 32-byte password field.
struct PasswordField32 {
    char bytes[jmusb::kPasswordBytes] = {};
    explicit PasswordField32(const std::string& text);
};

[[nodiscard]] std::string DiskPath(const std::string& serial);
[[nodiscard]] std::string CdPath(const std::string& serial);

// Each test works in a state folder of its own (JMBRIDGE_STATE_DIR), removed afterwards.
class EmulatorTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The control tool's runs as assertions of the test.
    // Adds and plugs a drive; fails the test when the tool fails.
    void AddDrive(const std::string& serial, const std::vector<std::string>& options = {}, bool plug = true);
    void Bridgesim(const std::vector<std::string>& arguments);

    // Reply bytes 1 and 2 of the status query, or -1 when the query failed.
    [[nodiscard]] int StatusBytes(const std::string& path);
    // The state as `bridgesim list` prints it for the drive ("attached locked E F"), or "".
    [[nodiscard]] std::string ListedState(const std::string& serial);

    [[nodiscard]] std::wstring DriveFolder(const std::string& serial) const;
    [[nodiscard]] std::wstring DiskFolder(const std::string& serial) const { return DriveFolder(serial) + L"\\disk"; }

    const Sdk* sdk_ = nullptr;
    std::optional<EmulatorDrives> drives_;
    std::wstring stateFolder_;
};

[[nodiscard]] bool FileExists(const std::wstring& path);
[[nodiscard]] bool FolderExists(const std::wstring& path);
using testsupport::WriteTestFile;
[[nodiscard]] std::string ReadTextFile(const std::wstring& path);
// Names in a folder, without "." and "..", sorted.
[[nodiscard]] std::vector<std::string> FolderEntries(const std::wstring& folder);
using testsupport::DeleteFolderTree;

struct DeviceEvent {
    WPARAM code = 0;
    std::uint32_t unitMask = 0;  // from the volume record, 0 when there was none
    DWORD tick = 0;
    bool duringCall = false;  // arrived while the window's thread was inside an SDK call
};

// A real top-level window on a thread of its own that records every WM_DEVICECHANGE.
class DeviceEventWindow {
public:
    DeviceEventWindow();
    ~DeviceEventWindow();
    DeviceEventWindow(const DeviceEventWindow&) = delete;
    DeviceEventWindow& operator=(const DeviceEventWindow&) = delete;

    [[nodiscard]] bool created() const noexcept { return window_ != nullptr; }

    // Waits until at least `count` events arrived or the time is up; returns what arrived.
    [[nodiscard]] std::vector<DeviceEvent> WaitForEvents(std::size_t count, DWORD timeoutMs);

    // Calls JMChipRstEx on the window's own thread, as a window handler of the client does.
    [[nodiscard]] int ResetChipOnWindowThread(const Sdk& sdk, const std::string& path);

private:
    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void Run();

    std::thread thread_;
    HWND window_ = nullptr;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ready_ = false;
    std::vector<DeviceEvent> events_;
    bool inCall_ = false;
};

// Runs a Unix program (Wine starts it natively) and waits for it; false when it cannot start.
[[nodiscard]] bool RunUnixProgram(const std::wstring& program, const std::wstring& commandLine);

// The Unix path of a Windows path, through Wine's own conversion; empty outside Wine.
[[nodiscard]] std::string UnixPath(const std::wstring& windowsPath);

}  // namespace emutest
