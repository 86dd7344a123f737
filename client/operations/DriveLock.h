#pragma once
// Locks an unlocked drive without unplugging it: data first, then the chip. Apart from any
// window (no control, no window handle): the client's window runs it as a job, and a console
// front end calls the same function. It waits for the system and the drive: call it off a
// window's thread.
//
// For every volume of the drive's disk unit (the letters the SDK reports for it):
//   1. open \\.\X:            - it cannot be opened: nothing is reset
//   2. FSCTL_LOCK_VOLUME      - the gate: refused (files are open) means nothing is reset
//   3. FlushFileBuffers       - through the locked handle; a failure means nothing is reset
//   4. FSCTL_DISMOUNT_VOLUME  - a refusal after a successful lock is noted and passed: the lock
//                               already holds the volume alone and its buffers are flushed, so
//                               the chip reset loses nothing the system had accepted; refusing
//                               the lock for it would make the lock fail where it is safe (under
//                               Wine every dismount is refused).
// The forced form (asked for by name, never the default) goes on where step 2 is refused because
// files are open: it flushes the volume through its own handle, dismounts it while those files
// are open (their handles become invalid: the programs holding them lose what they had not
// written), then locks it again, and goes on with steps 3 and 4. A volume that will not flush, or
// that the second lock still refuses, stops it as before, nothing reset. A volume somebody opened
// without sharing cannot be opened at all, forced or not.
//
// All volumes stay locked until JMChipRstEx on the drive has run; every handle is released
// before the function returns, whatever happened. A drive with a password comes back locked.
//
// The CD-ROM unit's volume is left alone: it is read-only, holds nothing to flush, and may be
// the very volume the client was started from.

#include "client/drives/DriveTarget.h"
#include "client/volumes/VolumeAccess.h"
#include "common/SdkBinding.h"

#include <windows.h>

#include <string>
#include <vector>

enum class LockForm {
    Normal,  // refused while files are open on a volume
    Forced,  // dismounts a volume with files open (see above)
};

enum class DriveLockOutcome {
    Locked,             // the volumes were flushed and the chip reset: the drive restarts locked
    VolumeInUse,        // a volume could not be locked because something uses it; nothing was reset
    VolumeUnavailable,  // a volume could not be opened, locked or flushed, the drive's letters
                        // could not be read, or the drive was named by another unit than its
                        // disk unit; nothing was reset
    ResetFailed,        // the volumes were flushed, but the chip did not take the reset
};

struct DriveLockResult {
    DriveLockOutcome outcome = DriveLockOutcome::VolumeUnavailable;
    char letter = 0;              // the volume that stopped the lock ('A'..'Z'), 0 for none
    DWORD error = ERROR_SUCCESS;  // the system's error for that volume, or for the reset
    // Volumes that were locked and flushed but that the system would not dismount (noted and
    // passed, see above), in the drive's letter order.
    std::string notDismounted;
    // Forced: the volumes whose lock was refused for open files and that were dismounted under
    // them, in the drive's letter order (also when the lock stopped later).
    std::string dismountedInUse;
    // VolumeInUse: the programs that hold files open on that volume, as far as the system lets
    // them be known (VolumeAccess::Holders); `holdersKnown` is false when it does not.
    std::vector<VolumeHolder> holders;
    bool holdersKnown = false;
};

// The system's error codes with which a volume refuses a lock (or an open) because other
// handles are open on it.
[[nodiscard]] bool MeansVolumeInUse(DWORD error) noexcept;

// The drive's volumes from JMGetDiskLetterEx: upper-case letters, each once, in the SDK's
// order. False when the SDK could not report them.
[[nodiscard]] bool DriveLetters(const sdk::EntryTable& entries, const DriveTarget& drive, std::string& letters);

[[nodiscard]] DriveLockResult LockDrive(const sdk::EntryTable& entries, const DriveTarget& drive,
                                        VolumeAccess& volumes, LockForm form = LockForm::Normal);
