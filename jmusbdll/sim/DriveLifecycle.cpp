/*
 * Updates a drive's power and lock fields in memory; detaching also brings the disk folder in
 * line, while attaching leaves the lock, and so the folder, alone.
 */
#include "DriveLifecycle.h"

namespace jmsim {

bool DetachDrive(SimDrive& drive, const VolumeFolders& folders) {
    drive.attached = false;
    if (drive.passwordState == PasswordState::Unlocked) {
        drive.passwordState = PasswordState::Locked;
    }
    return SyncDiskFolder(drive, folders);
}

void AttachDrive(SimDrive& drive) {
    drive.attached = true;
    drive.resetStarted = 0;
}

bool SyncDiskFolder(const SimDrive& drive, const VolumeFolders& folders) {
    return folders.ShowDisk(drive.passwordState != PasswordState::Locked);
}

}  // namespace jmsim
