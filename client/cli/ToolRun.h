#pragma once
// What one command works with: its arguments, the console, the drive manager; and how it ends:
// a text for a person, or the JSON form for a script.

#include "client/cli/ToolArguments.h"
#include "client/drives/AttachedDrives.h"
#include "client/cli/ToolConsole.h"
#include "client/cli/ToolExit.h"
#include "client/operations/DriveOperations.h"
#include "client/trust/TrustedPasswords.h"
#include "common/DriveManager.h"

#include <optional>
#include <string>
#include <string_view>

struct ToolRun {
    const ToolArguments& arguments;
    const ToolConsole& console;
    DriveManager& manager;
    // Every action on a drive goes through them.
    const DriveOperations& operations;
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

// The JSON object of one drive: key, letters, state, whether it is trusted here, its space when
// known, and (status) whether another program acts on it now.
[[nodiscard]] std::string DriveJson(const AttachedDrive& drive, bool trusted, std::optional<bool> inUse = std::nullopt);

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

// auto-lock [on|off]: turns the computer's setting on or off, or shows it.
ToolExit RunAutoLock(const ToolArguments& arguments, const ToolConsole& console);
// The setting's line of `status`.
[[nodiscard]] std::wstring AutoLockStatusLine(bool on);

// The help: usage, commands, options, exit codes.
void PrintHelp(const ToolConsole& console);
