// lock: the unlocked drive locked without unplugging it, through the drive operation: its
// volumes flushed and locked, then the chip restarted. Volumes held open by other programs stop
// it before anything is reset.

#include "client/cli/ActionOutcome.h"
#include "client/cli/ToolRun.h"

ToolExit RunLock(const ToolRun& run, const AttachedDrive& drive) {
    if (const std::optional<ToolExit> ended = RefuseByState(run, DriveAction::Lock, drive)) {
        return *ended;
    }
    SystemVolumeAccess volumes;
    const OperationOutcome outcome = run.operations.Lock(drive.target, volumes);
    return FinishAction(run, DriveAction::Lock, drive, outcome, L"CLI_Done_Lock");
}
