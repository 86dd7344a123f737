#pragma once
// What one command works with: its arguments, the console, the drive manager; and how it ends:
// a text for a person, or the JSON form for a script.

#include "client/cli/AttachedDrives.h"
#include "client/cli/ToolArguments.h"
#include "client/cli/ToolConsole.h"
#include "client/cli/ToolExit.h"
#include "client/trust/TrustedPasswords.h"
#include "common/DriveManager.h"

#include <string>
#include <string_view>

struct ToolRun {
    const ToolArguments& arguments;
    const ToolConsole& console;
    DriveManager& manager;
    // This computer's sealed passwords; null when the tool runs as another account than the
    // session's user, whose copies are not used then (client/trust/SessionAccount.h).
    const trust::TrustedPasswords* trusted = nullptr;

    // Whether the drive has a sealed copy that this run may use.
    [[nodiscard]] bool IsTrusted(const AttachedDrive& drive) const;

    // Ends the command: `message` (a success on standard output, anything else on standard
    // error) and, with --json, the command's JSON object on standard output. `drive` may be null.
    ToolExit Finish(ToolExit code, const AttachedDrive* drive, std::wstring_view message) const;
};

// The drive's name in texts: its letters ("E:") or, without a letter, its identity key.
[[nodiscard]] std::wstring DriveName(const AttachedDrive& drive);

// The JSON object of one drive: key, letters, state, whether it is trusted here, and its space
// when known.
[[nodiscard]] std::string DriveJson(const AttachedDrive& drive, bool trusted);

// After a chip reset: waits until the drive with `key` is listed again, at most `limitMs`. A
// drive restarts in a second or two; a script that asks for the state next finds it.
[[nodiscard]] bool WaitUntilListed(DriveManager& manager, const std::string& key, DWORD limitMs);
inline constexpr DWORD kDriveReturnLimitMs = 20000;

// The drive as a listing after an operation shows it; as it was when it is not listed.
[[nodiscard]] AttachedDrive Relisted(const ToolRun& run, const AttachedDrive& drive);

// The bridge library's entries of the run's manager.
[[nodiscard]] const sdk::EntryTable& Entries(const ToolRun& run);

// The commands. Each acts on `drive`, which the run has chosen.
ToolExit RunStatus(const ToolRun& run);
ToolExit RunUnlock(const ToolRun& run, const AttachedDrive& drive);
ToolExit RunSetPassword(const ToolRun& run, const AttachedDrive& drive);
ToolExit RunChangePassword(const ToolRun& run, const AttachedDrive& drive);
ToolExit RunRemovePassword(const ToolRun& run, const AttachedDrive& drive);
ToolExit RunReset(const ToolRun& run, const AttachedDrive& drive);
ToolExit RunLock(const ToolRun& run, const AttachedDrive& drive);
ToolExit RunUnlockTrusted(const ToolRun& run, const AttachedDrive& drive);
ToolExit RunForget(const ToolRun& run, const AttachedDrive& drive);

// The help: usage, commands, options, exit codes.
void PrintHelp(const ToolConsole& console);
