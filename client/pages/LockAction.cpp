#include "client/pages/LockAction.h"

#include "client/pages/OutcomeText.h"
#include "client/ui/WorkerMessages.h"

#include <memory>

bool LockAction::HandleClick(const DuiLib::CDuiString& name) {
    if (name != kButton) {
        return false;
    }
    OnLock();
    return true;
}

void LockAction::OnLock() {
    if (jobs_.Busy() || operations_ == nullptr) {
        return;  // one job at a time: a click meanwhile asks nothing of the drive
    }
    const DriveTarget drive = host_.SelectedDriveSnapshot();
    if (drive.empty()) {
        return;
    }
    OperationOutcome failed;
    failed.error = ERROR_GEN_FAILURE;
    const DriveOperations* operations = operations_;
    const bool started = jobs_.Start(
        [this, operations, drive]() -> JobRunner::Completion {
            SystemVolumeAccess volumes;
            auto outcome = std::make_shared<const OperationOutcome>(operations->Lock(drive, volumes));
            return {WM_JOB_ENDED, [this, outcome] { OnLockEnded(*outcome); }};
        },
        {WM_JOB_ENDED, [this, failed] { OnLockEnded(failed); }});
    if (started) {
        running_ = true;
        host_.JobsChanged();
    }
}

void LockAction::OnLockEnded(const OperationOutcome& outcome) {
    running_ = false;
    host_.JobsChanged();
    // Locked: the drive restarted and is read again; its locked page shows, and stays.
    host_.FollowDrives();
    const std::wstring text = OutcomeText(DriveAction::Lock, outcome);
    if (!text.empty()) {
        host_.ShowPrompt(text);
    }
}
