#include "client/pages/LockAction.h"

#include "client/text/LanguageFile.h"
#include "client/ui/WorkerMessages.h"

bool LockAction::HandleClick(const DuiLib::CDuiString& name) {
    if (name != kButton) {
        return false;
    }
    OnLock();
    return true;
}

void LockAction::OnLock() {
    const sdk::EntryTable* entries = manager_ != nullptr ? manager_->entries() : nullptr;
    if (running_ || host_.OtherDriveJobRunning() || entries == nullptr) {
        return;  // one job on the drive at a time: a click meanwhile asks nothing of it
    }
    const DriveTarget drive = host_.SelectedDriveSnapshot();
    if (drive.empty()) {
        return;
    }
    DriveLockResult failed;
    failed.outcome = DriveLockOutcome::VolumeUnavailable;
    failed.error = ERROR_GEN_FAILURE;
    const bool started = jobs_.Start(
        [this, entries, drive]() -> JobRunner::Completion {
            SystemVolumeAccess volumes;
            const DriveLockResult result = LockDrive(*entries, drive, volumes);
            return {WM_JOB_ENDED, [this, key = drive.key, result] { OnLockEnded(key, result); }};
        },
        {WM_JOB_ENDED, [this, key = drive.key, failed] { OnLockEnded(key, failed); }});
    if (started) {
        running_ = true;
        host_.JobsChanged();
    }
}

void LockAction::OnLockEnded(const std::string& key, const DriveLockResult& result) {
    running_ = false;
    if (result.outcome == DriveLockOutcome::Locked) {
        // Told before the drive comes back: its locked page must not open it again by itself.
        host_.DriveLockedHere(key);
    }
    host_.JobsChanged();
    // Locked: the chip reset makes the drive detach and attach again, and the device-change
    // handling shows its locked page, as after setting a password.
    const std::wstring text = LockResultText(result);
    if (!text.empty()) {
        host_.ShowPrompt(text);
    }
}
