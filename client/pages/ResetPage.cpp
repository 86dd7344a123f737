#include "client/pages/ResetPage.h"

#include "client/operations/ResetJob.h"
#include "client/text/LanguageFile.h"
#include "client/drives/DriveSession.h"
#include "client/ui/WorkerMessages.h"

#include <memory>

bool ResetPage::HandleClick(const DuiLib::CDuiString& name) {
    if (name == L"lost_passwd_btn") {
        host_.ShowPage(kPageReset);
    } else if (name == L"formatting_btn") {
        OnStartReset();
    } else if (name == L"back_btn") {
        if (!running_) {
            host_.ShowPage(kPageLocked);
        }
    } else {
        return false;
    }
    return true;
}

bool ResetPage::HandleTimer(UINT_PTR id) {
    if (id != kBusyTimerId) {
        return false;
    }
    view_.SetResetBusyFrame(++busyFrame_);
    return true;
}

bool ResetPage::HoldClose() {
    if (!running_) {
        return false;
    }
    closeAfterReset_ = true;
    return true;
}

void ResetPage::DeviceArrived() const noexcept {
    (void)::SetEvent(deviceArrived_.get());
}

void ResetPage::OnStartReset() {
    if (running_ || host_.PasswordJobRunning() || manager_ == nullptr) {
        return;  // one job on the drive at a time; the button is unavailable while one runs
    }
    const DriveTarget drive = host_.SelectedDriveSnapshot();
    if (drive.empty()) {
        return;
    }
    // A drive whose reset erased it and stopped short is only partitioned and formatted again,
    // once its owner agrees.
    const bool finishing = IsUnfinished(drive.key);
    if (finishing && host_.ShowQuestion(GetLangText(L"TIPS_Ask_Finish_Reset")) != IDYES) {
        return;
    }
    view_.ShowResetBusy(true);
    view_.SetResetButtonEnabled(false);
    StartBusyAnimation();
    const DriveManager* manager = manager_;
    const HANDLE arrived = deviceArrived_.get();
    const HANDLE stop = jobs_.stopEvent();
    const bool started = jobs_.Start([this, manager, drive, arrived, stop, finishing]() -> JobRunner::Completion {
        auto outcome = std::make_shared<const ResetOutcome>(finishing ? FinishReset(*manager, drive)
                                                                      : ResetDrive(*manager, drive, arrived, stop));
        const UINT message = outcome->finished ? WM_RESET_DONE : WM_RESET_FAIL;
        return {message, [this, outcome] { OnResetEnded(*outcome); }};
    }, {WM_RESET_FAIL, [this, drive] {
        ResetOutcome unknown;  // as far as the window knows, the drive may have been erased
        unknown.erased = true;
        unknown.drive = drive;
        OnResetEnded(unknown);
    }});
    if (!started) {
        EndResetIndication();
        return;
    }
    running_ = true;
    host_.JobsChanged();
}

void ResetPage::OnResetEnded(const ResetOutcome& outcome) {
    running_ = false;
    host_.JobsChanged();
    if (outcome.erased || outcome.finished) {
        host_.DrivePasswordErased(outcome.drive.key);
    }
    // An erased drive without its new volume is offered to be finished whenever its page shows.
    if (outcome.erased && !outcome.finished) {
        unfinishedKey_ = outcome.drive.key;
    } else if (outcome.drive.key == unfinishedKey_) {
        unfinishedKey_.clear();
    }
    if (outcome.finished) {
        host_.DriveOpened();
        if (!host_.CdromSeen()) {
            // The drive the job worked on, as it found it after its return; never a later selection.
            // When it restarts with its new layout, the device-change handling shows its page.
            if (manager_ != nullptr) {
                (void)SettleResetLayout(*manager_, outcome.drive, false);
            }
        } else {
            host_.ShowDrive(outcome.drive.key);
        }
        EndResetIndication();
        CloseIfAskedDuringReset();
        return;
    }
    host_.ShowPrompt(GetLangText(L"TIPS_Alert_Reseting_Fail"));
    EndResetIndication();
    // The page of the job's drive as it now is (when it is listed).
    host_.ShowDrive(outcome.drive.key);
    CloseIfAskedDuringReset();
}

void ResetPage::StartBusyAnimation() {
    busyFrame_ = 0;
    view_.SetResetBusyFrame(busyFrame_);
    ::SetTimer(window_, kBusyTimerId, kBusyFrameMs, nullptr);
}

void ResetPage::EndResetIndication() {
    ::KillTimer(window_, kBusyTimerId);
    view_.ShowResetBusy(false);
    view_.SetResetButtonEnabled(!host_.PasswordJobRunning());
}

void ResetPage::CloseIfAskedDuringReset() {
    if (closeAfterReset_) {
        closeAfterReset_ = false;
        host_.CloseWindow();
    }
}
