// What the window does with the results its unlock and reset jobs hand back.

#include "client/reset/ResetJob.h"
#include "client/text/LanguageFile.h"
#include "client/window/MainWnd.h"

void CMainWnd::TakeJobResults() {
    for (JobRunner::Result& result : jobs_.TakeResults()) {
        result();
    }
}

void CMainWnd::OnResetEnded(const ResetOutcome& outcome) {
    resetRunning_ = false;
    HoldControlsForJobs();
    // An erased drive without its new volume is offered to be finished whenever its page shows.
    if (outcome.erased && !outcome.finished) {
        unfinishedResetKey_ = outcome.drive.key;
    } else if (outcome.drive.key == unfinishedResetKey_) {
        unfinishedResetKey_.clear();
    }
    if (outcome.finished) {
        session_.driveLocked = 0;
        if (session_.cdromSeen == 0) {
            // The drive the job worked on, as it found it after its return; never a later selection.
            const sdk::EntryTable* entries = driveManager_ != nullptr ? driveManager_->entries() : nullptr;
            DriveManager::PathBuffer path = outcome.drive.path;
            if (entries != nullptr && !outcome.drive.empty() && entries->AP_ChangeLunNumber(path.bytes, 0) == 1) {
                // The drive restarts with its new layout; the device-change handling shows its page.
                path = outcome.drive.path;
                (void)entries->JMChipRstEx(path.bytes);
            }
        } else {
            (void)session_.SelectKey(outcome.drive.key);
            RefreshStatus();
        }
        EndResetIndication();
        CloseIfAskedDuringReset();
        return;
    }
    ShowPrompt(GetLangText(L"TIPS_Alert_Reseting_Fail"));
    EndResetIndication();
    // The page of the job's drive as it now is (when it is listed).
    (void)session_.SelectKey(outcome.drive.key);
    RefreshStatus();
    CloseIfAskedDuringReset();
}

void CMainWnd::HoldControlsForJobs() {
    view_.HoldDriveControls(resetRunning_, passwords_.running());
}

void CMainWnd::EndResetIndication() {
    ::KillTimer(GetHWND(), kBusyTimerId);
    view_.ShowResetBusy(false);
    view_.SetResetButtonEnabled(!passwords_.running());
}

void CMainWnd::StartBusyAnimation() {
    busyFrame_ = 0;
    view_.SetResetBusyFrame(busyFrame_);
    ::SetTimer(GetHWND(), kBusyTimerId, kBusyFrameMs, nullptr);
}

void CMainWnd::AdvanceBusyAnimation() {
    view_.SetResetBusyFrame(++busyFrame_);
}

void CMainWnd::CloseIfAskedDuringReset() {
    if (closeAfterReset_) {
        closeAfterReset_ = false;
        Close(IDCLOSE);
    }
}
