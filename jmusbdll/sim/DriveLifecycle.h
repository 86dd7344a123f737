#pragma once
// Changes of a drive's presence and lock that both the chip and the control tool make. Each works
// on a state inside StateStore::Update and keeps the disk folder in step with the lock.

#include "SimDrive.h"
#include "VolumeFolders.h"

namespace jmsim {

// The drive loses power: it detaches, and a drive with a password locks.
[[nodiscard]] bool DetachDrive(SimDrive& drive, const VolumeFolders& folders);

// The drive attaches in the lock state it has.
void AttachDrive(SimDrive& drive);

// Makes the disk folder visible exactly when the drive is not locked.
[[nodiscard]] bool SyncDiskFolder(const SimDrive& drive, const VolumeFolders& folders);

}  // namespace jmsim
