#pragma once
// The unlocked drive's "Lock" action (page 4): from the click to the result. The lock runs as a
// job with its own copy of the drive; the drive then restarts and the device-change handling
// shows its locked page. While it runs the button is unavailable, and no other job starts on
// the drive (nor this one while another runs).

#include "client/drives/DriveTarget.h"
#include "client/operations/DriveLock.h"
#include "client/operations/LockText.h"
#include "client/ui/JobRunner.h"
#include "common/DriveManager.h"
#include "duilib/UIlib.h"

#include <string>

// What the action asks of the window it is shown in.
class LockActionHost {
public:
    // A copy of the shown drive's path and identity; empty when none is selected.
    [[nodiscard]] virtual DriveTarget SelectedDriveSnapshot() const = 0;
    // Another job (a password job or a reset) runs on the drive: the lock does not start.
    [[nodiscard]] virtual bool OtherDriveJobRunning() const = 0;
    virtual int ShowPrompt(const std::wstring& text) = 0;
    // A job started or ended: the controls that act on the drive follow.
    virtual void JobsChanged() = 0;
    // The person locked the drive with this identity key: it stays locked in this window until
    // they type its password, whatever this computer keeps for it.
    virtual void DriveLockedHere(const std::string& key) = 0;

protected:
    ~LockActionHost() = default;
};

class LockAction {
public:
    static constexpr const wchar_t* kButton = L"lock_now_btn";

    // `manager` may be null (no SDK): nothing is asked of a drive then.
    LockAction(LockActionHost& host, JobRunner& jobs, const DriveManager* manager)
        : host_(host), jobs_(jobs), manager_(manager) {}

    // A click on the action's button; false when the button is not its own.
    [[nodiscard]] bool HandleClick(const DuiLib::CDuiString& name);
    void OnLock();

    // The lock runs, from the click until its result was handled.
    [[nodiscard]] bool running() const noexcept { return running_; }

private:
    void OnLockEnded(const std::string& key, const DriveLockResult& result);

    LockActionHost& host_;
    JobRunner& jobs_;
    const DriveManager* manager_;
    bool running_ = false;
};
