#pragma once
// What one command works with: its arguments, the console, the drive manager; and how it ends:
// a text for a person, or the JSON form for a script.

#include "client/cli/JsonText.h"
#include "client/cli/ToolArguments.h"
#include "client/drives/AttachedDrives.h"
#include "client/cli/ToolConsole.h"
#include "client/cli/ToolExit.h"
#include "client/cli/ToolReason.h"
#include "client/operations/DriveOperations.h"
#include "client/trust/TrustedPasswords.h"
#include "common/DriveManager.h"
#include "common/OrganisationPolicies.h"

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
    // session's user, whose copies are not used then (client/trust/SessionAccount.h), and while
    // the organisation does not allow them.
    const trust::TrustedPasswords* trusted = nullptr;
    // The organisation's policies as the command started (each operation reads them again).
    OrganisationPolicies policies;
    // The volumes a lock works on; null: the system's.
    VolumeAccess* volumes = nullptr;

    // Whether the drive has a sealed copy that this run may use.
    [[nodiscard]] bool IsTrusted(const AttachedDrive& drive) const;

    // Ends the command: `message` (a success on standard output, anything else on standard
    // error) and, with --json, the command's JSON object on standard output (ToolReport.h), with
    // `reason` (by default the exit code's own), the system's or library's `error`, and the
    // fields of `details` after the drive. `drive` may be null.
    ToolExit Finish(ToolExit code, const AttachedDrive* drive, std::wstring_view message,
                    ToolReason reason = ToolReason::ByCode, DWORD error = ERROR_SUCCESS,
                    const JsonObject& details = JsonObject()) const;
};

// The drive's name in texts, as a person finds it in Explorer and in "vqssd status": its data
// letter and identity key ("E: (VQ0123456789)"), or the key alone when it shows no data letter.
[[nodiscard]] std::wstring DriveName(const AttachedDrive& drive);

// The JSON object of one drive: key, letters, state, whether it is trusted here, its space when
// known, its volumes, and (status) whether another program acts on it now.
[[nodiscard]] std::string DriveJson(const AttachedDrive& drive, bool trusted, std::optional<bool> inUse = std::nullopt);

// The commands. Each acts on `drive`, which the run has chosen.
// status: the drives given, every attached one or the one named.
ToolExit RunStatus(const ToolRun& run, const std::vector<AttachedDrive>& drives);
ToolExit RunUnlock(const ToolRun& run, const AttachedDrive& drive);
ToolExit RunSetPassword(const ToolRun& run, const AttachedDrive& drive);
ToolExit RunChangePassword(const ToolRun& run, const AttachedDrive& drive);
ToolExit RunRemovePassword(const ToolRun& run, const AttachedDrive& drive);
ToolExit RunReset(const ToolRun& run, const AttachedDrive& drive);
ToolExit RunLock(const ToolRun& run, const AttachedDrive& drive);
ToolExit RunUnlockTrusted(const ToolRun& run, const AttachedDrive& drive);
ToolExit RunForget(const ToolRun& run, const AttachedDrive& drive);
// forget KEY for a drive that is not attached: its copy found by the identity key in full.
ToolExit RunForgetDetached(const ToolRun& run, const std::wstring& key);
// trusted: the copies this account keeps, with the attached drives they belong to.
ToolExit RunTrusted(const ToolRun& run);

// auto-lock [on|off]: turns the computer's setting on or off, or shows it; refused while the
// organisation's policy decides it. Needs no drive and no library.
ToolExit RunAutoLock(const ToolArguments& arguments, const ToolConsole& console, const OrganisationPolicies& policies);
// Whether the drives lock with the computer now: the organisation's policy, else the setting.
[[nodiscard]] bool AutoLockInForce(const OrganisationPolicies& policies);
// The line of `status` and of auto-lock that says it.
[[nodiscard]] std::wstring AutoLockStatusLine(bool on);

// The help: usage, commands, options, exit codes; on standard error when standard output holds
// the JSON form.
void PrintHelp(const ToolConsole& console, bool onStandardError = false);
