#pragma once
// One round of the service's lock when the computer locks, sleeps or signs out: every open drive
// with a password, one after the other, through the lock operation and the drive gate the window
// and the tool use, as an automatic lock. It forces the lock of a drive with files open only where
// the organisation allows forced locks (read as the round starts). Runs on the watcher's thread,
// which alone owns the service's drive manager.

#include "client/drives/AttachedDrives.h"
#include "client/operations/AutoLockSettings.h"
#include "client/operations/DriveOperations.h"
#include "client/volumes/VolumeAccess.h"
#include "common/DriveManager.h"

#include <windows.h>

#include <string>
#include <vector>

// What a round needs; the service uses SystemAutoLock, tests stand in the volumes.
class AutoLockEnvironment {
public:
    virtual ~AutoLockEnvironment() = default;
    [[nodiscard]] virtual std::vector<AttachedDrive> ListDrives() = 0;
    [[nodiscard]] virtual OperationOutcome Lock(const DriveTarget& drive, LockForm form) = 0;
    // The drive stayed open (files in use); its note for the window.
    virtual void NoteStayedOpen(const std::string& identityKey) = 0;
};

struct AutoLockRound {
    int locked = 0;
    int stayedOpen = 0;
    int untouched = 0;
    int failed = 0;
};

[[nodiscard]] AutoLockRound LockOpenDrives(AutoLockEnvironment& environment);

// The drive manager, the operations with no sealed copies (those belong to the users' hives),
// the system's volumes and the machine's notes and marks: a drive locked here is marked for
// every account, so that no sealed copy opens it again behind the locked screen.
class SystemAutoLock final : public AutoLockEnvironment {
public:
    // `stop` (not owned, may be null) ends a wait for a restarted drive when the service stops.
    SystemAutoLock(const DriveManager& manager, VolumeAccess& volumes, const auto_lock::AutoLockSettings& settings,
                   HANDLE stop);
    // The events go to the process's log unless told otherwise (tests keep them).
    void UseEventLog(const audit::EventLog& log) noexcept { operations_.UseEventLog(log); }
    [[nodiscard]] std::vector<AttachedDrive> ListDrives() override;
    [[nodiscard]] OperationOutcome Lock(const DriveTarget& drive, LockForm form) override;
    void NoteStayedOpen(const std::string& identityKey) override;

private:
    const DriveManager& manager_;
    DriveOperations operations_;
    VolumeAccess& volumes_;
    const auto_lock::AutoLockSettings& settings_;
};
