#pragma once
// The unlocked drive's "Lock" action (page 4): from the click to the result. The lock runs as a
// job with its own copy of the drive; the operation marks the drive locked here, so that no
// front end opens it again with its sealed copy, and waits for the drive's restart. While it
// runs the button is unavailable, and no other job starts.

#include "client/operations/DriveOperations.h"
#include "client/pages/PageHost.h"
#include "client/ui/JobRunner.h"
#include "duilib/UIlib.h"

class LockAction {
public:
    static constexpr const wchar_t* kButton = L"lock_now_btn";

    // `operations` may be null (no SDK): nothing is asked of a drive then.
    LockAction(PageHost& host, JobRunner& jobs, const DriveOperations* operations)
        : host_(host), jobs_(jobs), operations_(operations) {}

    // A click on the action's button; false when the button is not its own.
    [[nodiscard]] bool HandleClick(const DuiLib::CDuiString& name);
    void OnLock();

    // The lock runs, from the click until its result was handled.
    [[nodiscard]] bool running() const noexcept { return running_; }

private:
    void OnLockEnded(const OperationOutcome& outcome);

    PageHost& host_;
    JobRunner& jobs_;
    const DriveOperations* operations_;
    bool running_ = false;
};
