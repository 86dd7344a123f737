#include "client/pages/ResetPage.h"

#include "client/operations/ActionPolicy.h"
#include "client/pages/OutcomeText.h"
#include "client/text/LanguageFile.h"
#include "client/drives/DriveSession.h"
#include "client/ui/WorkerMessages.h"

#include <memory>

bool ResetPage::HandleClick(const DuiLib::CDuiString& name) {
    if (name == L"lost_passwd_btn") {
        if (RefusedByPolicy(DriveAction::Reset, ReadOrganisationPolicies())) {
            ShowResetOffer();  // set since the page was shown: the way closes, and says why
            return true;
        }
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

void ResetPage::ShowResetOffer() {
    const bool refused = RefusedByPolicy(DriveAction::Reset, ReadOrganisationPolicies());
    view_.SetByOrganisation(L"lost_passwd_btn", refused);
    view_.ShowResetPolicyNotice(refused);
}

void ResetPage::OnStartReset() {
    if (jobs_.Busy() || operations_ == nullptr) {
        return;  // one job at a time; the button is unavailable while one runs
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
    const DriveOperations* operations = operations_;
    OperationOutcome unknown;  // as far as the window knows, the drive may have been erased
    unknown.erased = true;
    unknown.result = OperationResult::ResetUnfinished;
    const bool started = jobs_.Start([this, operations, drive, finishing]() -> JobRunner::Completion {
        auto outcome = std::make_shared<const OperationOutcome>(finishing ? operations->FinishReset(drive)
                                                                          : operations->Reset(drive));
        const UINT message = outcome->result == OperationResult::Done ? WM_RESET_DONE : WM_RESET_FAIL;
        return {message, [this, key = drive.key, outcome] { OnResetEnded(key, *outcome); }};
    }, {WM_RESET_FAIL, [this, key = drive.key, unknown] { OnResetEnded(key, unknown); }});
    if (!started) {
        EndResetIndication();
        return;
    }
    running_ = true;
    host_.JobsChanged();
}

void ResetPage::OnResetEnded(const std::string& key, const OperationOutcome& outcome) {
    running_ = false;
    host_.JobsChanged();
    // An erased drive without its new volume is offered to be finished whenever its page shows.
    if (outcome.result == OperationResult::ResetUnfinished) {
        unfinishedKey_ = key;
    } else if (outcome.result == OperationResult::Done && key == unfinishedKey_) {
        unfinishedKey_.clear();
    }
    EndResetIndication();
    // The page of the job's drive's state; the operation has already waited for its return.
    host_.ShowDriveAfresh();
    const std::wstring text = OutcomeText(DriveAction::Reset, outcome);
    if (!text.empty()) {
        host_.ShowPrompt(text);
    }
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
    view_.SetResetButtonEnabled(!jobs_.Busy());
}

void ResetPage::CloseIfAskedDuringReset() {
    if (closeAfterReset_) {
        closeAfterReset_ = false;
        host_.CloseWindow();
    }
}
