// The reset after a forgotten password, started from page 6.

#include "client/reset/ResetThread.h"
#include "client/window/MainWnd.h"

void CMainWnd::OnStartReset() {
    if (resetRunning_ || driveManager_ == nullptr || !driveManager_->workerMutex) {
        return;  // one job at a time; the button is disabled while one runs
    }
    view_.ShowResetBusy(true);
    view_.SetResetButtonEnabled(false);
    StartBusyAnimation();
    base::MutexLock lock(driveManager_->workerMutex.get(), INFINITE);
    if (!lock.held()) {
        EndResetIndication();
        return;
    }
    driveManager_->workerDriveIndex = session_.selectedDrive;
    driveManager_->workerWindow = GetHWND();
    driveManager_->resetDrive = SelectedDriveSnapshot();
    driveManager_->resetBusy = 1;
    if (!driveManager_->StartWorker(&ResetThread)) {
        driveManager_->resetBusy = 0;
        EndResetIndication();
        return;
    }
    resetRunning_ = true;
}
