// What the window does with the results the unlock and reset workers post to it.

#include "client/text/LanguageFile.h"
#include "client/window/MainWnd.h"

void CMainWnd::OnLoginSucceeded() {
    ShowPage(kPageUnlocked);
    view_.SetFieldText(L"login_edit", L"");
    if (driveManager_ != nullptr) {
        (void)driveManager_->RescanVolumes();  // the volume shows up by itself if the tool is missing
    }
    RefreshCapacityView();
}

void CMainWnd::OnLoginFailed() {
    ShowPrompt(GetLangText(L"TIPS_Alert_Unlock_Fail"));
    // The typed text stays, selected, so that typing again replaces it.
    if (view_.CurrentPage() == kPageLocked) {
        view_.FocusAndSelectAll(L"login_edit");
    }
}

// Sent by the reset job, which waits meanwhile: the drive is erased, partitioned and formatted.
void CMainWnd::OnResetDone() {
    resetRunning_ = false;
    session_.driveLocked = 0;
    if (session_.cdromSeen == 0) {
        // The drive the job worked on, as it found it after its return; never a later selection.
        DriveManager::PathBuffer path;
        if (driveManager_ != nullptr) {
            base::MutexLock lock(driveManager_->workerMutex.get(), INFINITE);
            path = driveManager_->resetDrive.path;
        }
        const sdk::EntryTable* entries = driveManager_ != nullptr ? driveManager_->entries() : nullptr;
        if (entries != nullptr && path.bytes[0] != '\0' && entries->AP_ChangeLunNumber(path.bytes, 0) == 1) {
            // The drive restarts with its new layout; the device-change handling shows its page.
            (void)entries->JMChipRstEx(path.bytes);
        }
    } else {
        RefreshStatus();
    }
    EndResetIndication();
    CloseIfAskedDuringReset();
}

void CMainWnd::OnResetFailed() {
    resetRunning_ = false;
    ShowPrompt(GetLangText(L"TIPS_Alert_Reseting_Fail"));
    EndResetIndication();
    RefreshStatus();
    CloseIfAskedDuringReset();
}

void CMainWnd::EndResetIndication() {
    ::KillTimer(GetHWND(), kBusyTimerId);
    view_.ShowResetBusy(false);
    view_.SetResetButtonEnabled(true);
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
