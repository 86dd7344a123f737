#pragma once
// How the tool ends a drive action: the operation's outcome as an exit code and a text. The
// operation decided; the tool only says it.

#include "client/cli/ToolRun.h"
#include "client/operations/DriveOperations.h"

#include <optional>

// Before any password is asked for: the state the action needs, from the listing that chose the
// drive (the operation checks it again). Nothing when the action may go on, else the code the
// command ended with.
[[nodiscard]] std::optional<ToolExit> RefuseByState(const ToolRun& run, DriveAction action, const AttachedDrive& drive);

// Before anything is asked for: whether the organisation's policies refuse the action (the
// operation reads them again). Nothing when the action may go on, else the code the command
// ended with, its reason "policy".
[[nodiscard]] std::optional<ToolExit> RefuseByPolicy(const ToolRun& run, DriveAction action, const AttachedDrive& drive);

// The command's end for `outcome`; `named` is the drive as the command chose it, `doneKey` the
// text of success, `details` the JSON fields the command adds.
ToolExit FinishAction(const ToolRun& run, DriveAction action, const AttachedDrive& named,
                      const OperationOutcome& outcome, const wchar_t* doneKey,
                      const JsonObject& details = JsonObject());
