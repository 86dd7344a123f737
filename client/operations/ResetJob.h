#pragma once
// The reset of a drive whose password was forgotten, apart from any window: the security
// information erased, the chip restarted, the same drive found again by its identity key (under
// whatever path it comes back), a new partition and an exFAT volume. It runs on a thread of its
// own and owns copies of everything it needs.

#include "client/drives/DriveTarget.h"
#include "common/DriveManager.h"

#include <windows.h>

#include <atomic>

struct ResetOutcome {
    bool erased = false;    // the password and the data are gone
    bool finished = false;  // partitioned and formatted as well
    // The drive, under the path it had when the job last found it.
    DriveTarget drive;
};

// How long the job waits for its drive to come back after the chip reset. A process setting,
// read when a job starts; tests shorten it.
inline constexpr DWORD kResetReturnLimitMs = 60000;
[[nodiscard]] std::atomic<DWORD>& ResetReturnLimitMs() noexcept;

// The whole reset. `arrived` is an event that is set whenever a device arrives (the job then
// lists the drives at once; it also looks every second without it); `stop` ends the wait early
// and the job fails. Neither handle is owned; either may be null.
[[nodiscard]] ResetOutcome ResetDrive(const DriveManager& manager, const DriveTarget& drive, HANDLE arrived,
                                      HANDLE stop);

// Finishes a reset that erased the drive and stopped before its new volume: the drive found
// by its identity key, then the partition and the format again. `erased` is true in the outcome.
[[nodiscard]] ResetOutcome FinishReset(const DriveManager& manager, const DriveTarget& drive);

// After a finished reset, for a drive on which no CD-ROM volume was seen: its new layout is
// written (AP_ChangeLunNumber 0) and the chip restarted with it, so the drive detaches and comes
// back. True when it restarts; a drive with a CD-ROM volume is left as it is.
[[nodiscard]] bool SettleResetLayout(const DriveManager& manager, const DriveTarget& drive, bool cdromSeen);
