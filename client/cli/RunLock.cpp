// lock: the unlocked drive locked without unplugging it, through the window's own operation
// (client/lock): its volumes flushed and locked, then the chip restarted. Volumes held open by
// other programs stop it before anything is reset.

#include "client/cli/ToolRun.h"
#include "client/cli/ToolTexts.h"
#include "client/lock/DriveLock.h"
#include "client/lock/LockText.h"

ToolExit RunLock(const ToolRun& run, const AttachedDrive& drive) {
    // Only a drive with a password can be locked, and only an open one needs it.
    if (drive.state != SecurityState::Unlocked) {
        return run.Finish(ToolExit::Refused, &drive, ToolText(L"CLI_Refused_Not_Unlocked", DriveName(drive)));
    }
    SystemVolumeAccess volumes;
    const DriveLockResult result = LockDrive(Entries(run), drive.target, volumes);
    switch (result.outcome) {
        case DriveLockOutcome::Locked:
            break;
        case DriveLockOutcome::VolumeInUse:
            return run.Finish(ToolExit::DriveInUse, &drive, LockResultText(result));
        case DriveLockOutcome::VolumeUnavailable:
        case DriveLockOutcome::ResetFailed:
            return run.Finish(ToolExit::Failure, &drive, LockResultText(result));
    }
    // The chip restarts with the password in force: the drive comes back locked.
    (void)WaitUntilListed(run.manager, drive.target.key, kDriveReturnLimitMs);
    const AttachedDrive after = Relisted(run, drive);
    return run.Finish(ToolExit::Success, &after, ToolText(L"CLI_Done_Lock", DriveName(after)));
}
