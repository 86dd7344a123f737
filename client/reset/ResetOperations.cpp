// The reset after a forgotten password, started from page 6.

#include "client/reset/ResetJob.h"
#include "client/text/LanguageFile.h"
#include "client/window/MainWnd.h"
#include "client/window/WorkerMessages.h"

#include <memory>

void CMainWnd::OnStartReset() {
    if (resetRunning_ || passwords_.running() || driveManager_ == nullptr) {
        return;  // one job on the drive at a time; the button is unavailable while one runs
    }
    const DriveTarget drive = SelectedDriveSnapshot();
    if (drive.empty()) {
        return;
    }
    // A drive whose reset erased it and stopped short is only partitioned and formatted again,
    // once its owner agrees.
    const bool finishing = !unfinishedResetKey_.empty() && drive.key == unfinishedResetKey_;
    if (finishing && ShowQuestion(GetLangText(L"TIPS_Ask_Finish_Reset")) != IDYES) {
        return;
    }
    view_.ShowResetBusy(true);
    view_.SetResetButtonEnabled(false);
    StartBusyAnimation();
    const DriveManager* manager = driveManager_;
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
    resetRunning_ = true;
    HoldControlsForJobs();
}
