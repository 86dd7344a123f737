// lock: the drive locked without unplugging it. Not part of this build: the command is known,
// listed in the help and dispatched here, and answers that it is not available.
//
// To connect it, this one function calls the window-free lock operation (client/lock) on
// `drive.target` through `run.manager`: a drive that is not Unlocked is refused
// (ToolExit::Refused), volumes held open by other programs give ToolExit::DriveInUse with the
// drive's letters named, a failed lock ToolExit::Failure; on success WaitUntilListed(run.manager,
// drive.target.key, kDriveReturnLimitMs) and Finish(ToolExit::Success, ...).

#include "client/cli/ToolRun.h"
#include "client/cli/ToolTexts.h"

ToolExit RunLock(const ToolRun& run, const AttachedDrive& drive) {
    return run.Finish(ToolExit::Failure, &drive, ToolText(L"CLI_Lock_Not_Available"));
}
