#pragma once
// Finding a drive again after its chip restarted: it detaches and comes back, possibly under
// another path, while other drives may come and go. Window-free; any thread.

#include "client/drives/DriveTarget.h"
#include "common/DriveManager.h"

#include <windows.h>

// The drive with the target's key in a fresh listing, with its current path (see
// client/drives/ReturnedDrive.h); false when it is not listed, or cannot be told apart.
[[nodiscard]] bool FindDriveAgain(const DriveManager& manager, const DriveTarget& drive,
                                  DriveManager::PathBuffer& current);

// After a chip reset: a pause while the drive restarts, then until it is listed again under its
// key (true, `current` its path), `limitMs` passes or `stop` is set. `arrived` (set on every
// device arrival) makes it look at once; without it, it looks every second. Neither handle is
// owned; either may be null.
[[nodiscard]] bool WaitForDriveBack(const DriveManager& manager, const DriveTarget& drive, HANDLE arrived, HANDLE stop,
                                    DWORD limitMs, DriveManager::PathBuffer& current);
