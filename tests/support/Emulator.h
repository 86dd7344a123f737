#pragma once
// The one driver of the JMUsbDll emulator's control tool bridgesim, run as a real process from
// the test program's folder: the tool's runs, what its "list" and "show" print, and drives for
// one test in a fresh state folder (JMBRIDGE_STATE_DIR of this process, inherited by bridgesim and
// by every program the test starts).

#include "TestFolders.h"
#include "TestProcesses.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// bridgesim.exe beside the test program.
[[nodiscard]] std::wstring BridgesimPath();

// Runs "bridgesim ARGUMENTS" (a command-line tail) with the state folder this process names.
[[nodiscard]] ProcessResult RunBridgesimLine(const std::wstring& arguments, const CapturedRunOptions& options = {});
// The same with each argument quoted as needed, and `standardInput` piped to the tool.
[[nodiscard]] ProcessResult RunBridgesim(const std::vector<std::string>& arguments,
                                         const std::optional<std::string>& standardInput = std::nullopt);
// Runs the tool on the state in `stateFolder` (empty: the emulator's own default folder), for
// tests that keep drives in several states at once. This process's JMBRIDGE_STATE_DIR is set for
// the start and put back, so this is for one thread at a time.
[[nodiscard]] ProcessResult RunBridgesimIn(const std::wstring& stateFolder, const std::wstring& arguments);

// The fields of the drive's line of "bridgesim list" (serial, attached, state, disk, CD-ROM...);
// empty when the drive is not listed.
[[nodiscard]] std::vector<std::string> ListedFields(const std::string& listing, const std::string& serial);
// The serials "bridgesim list" names.
[[nodiscard]] std::vector<std::string> ListedSerials(const std::string& listing);
// A field of "bridgesim show" ("state", "attached", "file-system"...), empty when missing.
[[nodiscard]] std::string ShownField(const std::string& shown, const std::string& name);

// Runs "bridgesim ARGUMENTS" on the state concerned: its exit code, and its output when asked.
using BridgesimRunner = std::function<unsigned long(const std::string& arguments, std::string* output)>;

// An attached drive of another vendor that no program of the suite shows or acts on. Its next
// listing is made to fail once; when that failure is used up, a program of the emulator's library
// has listed the drives since (the service's watcher, when it is the only one listing), which is
// how a test waits for the watcher to have looked without a fixed pause.
inline constexpr const char* kListingSentinel = "VQSENTINEL01";
// Defines and plugs the sentinel when the state has none; false when a command failed.
[[nodiscard]] bool EnsureListingSentinel(const BridgesimRunner& run);
// Makes the sentinel's next listing fail once; false when the command failed.
[[nodiscard]] bool ArmListingSentinel(const BridgesimRunner& run);
// Whether the failure armed last was used up by a listing.
[[nodiscard]] bool ListingSentinelUsed(const BridgesimRunner& run);

}  // namespace testsupport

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
    // How many unlock attempts the drive has received: the lines of the library's login log (one
    // written as each AP_Login call starts, before any delay) that name the drive.
    [[nodiscard]] int LoginAttempts(const std::wstring& serial) const;
    // Every unlock attempt the drives received, as the library logs them: "SERIAL SALT DIGEST"
    // lines (never the password), each ended by a line feed.
    [[nodiscard]] std::string LoginLog() const;
    // How many answers of `entry` slowed with "bridgesim delay" the drive has begun to give.
    [[nodiscard]] int LateAnswersBegun(const std::wstring& serial, const std::string& entry) const;
    // The passwords the drive was sent, in order, each checked against `candidates`: the candidate
    // whose digest the line holds, or "?" for one none of them matches.
    [[nodiscard]] std::vector<std::string> LoginsSent(const std::wstring& serial,
                                                      const std::vector<std::string>& candidates) const;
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
