#pragma once
// Drives of the JMUsbDll emulator for one test: a fresh state folder (JMBRIDGE_STATE_DIR of this
// process, inherited by bridgesim and by the client) and the bridgesim control tool.

#include "TestFolders.h"

#include <string>

class EmulatorDrives {
public:
    // Creates an empty state folder named after the test and points the emulator at it.
    explicit EmulatorDrives(const std::wstring& name);
    ~EmulatorDrives();
    EmulatorDrives(const EmulatorDrives&) = delete;
    EmulatorDrives& operator=(const EmulatorDrives&) = delete;

    // Runs "bridgesim ARGUMENTS" and returns its exit code (-1 when it could not run or hung).
    int Run(const std::wstring& arguments) const;
    // The same while this thread's windows handle their messages: for commands that plug or
    // unplug a drive while a window of this thread is open.
    int RunPumping(const std::wstring& arguments) const;
    // Runs "bridgesim ARGUMENTS" and returns what it printed (empty when it failed).
    [[nodiscard]] std::string Output(const std::wstring& arguments) const;
    // The drive's password state from "bridgesim list": "no-password", "unlocked" or "locked";
    // empty for an unknown drive.
    [[nodiscard]] std::string PasswordState(const std::wstring& serial) const;
    // Whether the drive is attached, from "bridgesim list".
    [[nodiscard]] bool Attached(const std::wstring& serial) const;
    // "add SERIAL OPTIONS" then "plug SERIAL"; true when both succeeded.
    [[nodiscard]] bool AddAndPlug(const std::wstring& serial, const std::wstring& options) const;

    [[nodiscard]] const std::wstring& folder() const noexcept { return folder_; }

private:
    std::wstring folder_;
    std::wstring previous_;
};

// Runs a program of the test folder (bin) with a command line and waits for it.
// Returns its exit code, or -1 when it could not start or did not end within `timeoutMs`.
// With `pumping`, this thread's windows handle their messages meanwhile.
int RunProgram(const std::wstring& program, const std::wstring& arguments, unsigned long timeoutMs,
               bool pumping = false);

using testsupport::DeleteFolderTree;
