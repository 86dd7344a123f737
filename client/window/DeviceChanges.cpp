// Drives attached and detached: the status line, the list and the page follow what is plugged in,
// and a reset that waits for its drive learns that a device arrived.

#include "client/text/LanguageFile.h"
#include "client/window/MainWnd.h"

namespace {

// Volumes of an attached drive need a moment before the system reports them.
constexpr DWORD kArrivalSettleMs = 1500;

}  // namespace

void CMainWnd::RefreshSelectedDrive() {
    // The rows come from the listing the page came from: the page and the selection are of one
    // drive. A page of that drive that still fits its state stays, with what was typed there (an
    // unlock's own arrival, for one, must not take the person off the page they went on to).
    if (ShownPageStillFits()) {
        KeepShownPage();
    } else {
        RefreshStatus();
    }
    driveList_.FillRows();
    view_.SelectRow(0);
    CheckServer();
}

bool CMainWnd::ShownPageStillFits() {
    const int page = view_.CurrentPage();
    if (page == kPageNotice || pageKey_.empty() || pageKey_ != session_.selectedKey || driveManager_ == nullptr) {
        return false;
    }
    const SecurityState state = driveManager_->GetSecurityState(session_.selectedDrive);
    return PageFitsState(page, state, resetPage_.IsUnfinished(session_.selectedKey));
}

void CMainWnd::OnDeviceRemoval() {
    session_.cdromSeen = 0;
    const bool hadRecords = !session_.records.empty();
    if (hadRecords) {
        session_.RememberSelection();
        driveList_.ListDrives();
    }
    // While a job runs its own result shows the drive; the drives are read again after it.
    const bool busy = resetPage_.running() || jobs_.Busy();
    followAfterJobs_ = followAfterJobs_ || busy;
    const DeviceChangePlan plan = PlanRemoval(hadRecords, session_.records.size(), busy);
    if (plan.forgetRemembered) {
        session_.ForgetRemembered();
    }
    switch (plan.view) {
        case DeviceChangePlan::View::NoDeviceTexts:
            view_.RemoveAllRows();
            session_.rowKeys.clear();
            ShowNoDeviceTexts();
            break;
        case DeviceChangePlan::View::SeveralDrives:
            ShowSeveralDrivesNotice();
            break;
        case DeviceChangePlan::View::DriveFound:
            // The shown drive's own page stays with its status line (an unlock's arrival must
            // not take away "unlocked automatically").
            if (!plan.refreshDrive || !ShownPageStillFits()) {
                view_.SetStatusLine(GetLangText(L"TIPS_Device_Founded"));
            }
            if (plan.refreshDrive) {
                RefreshSelectedDrive();
            }
            break;
        case DeviceChangePlan::View::NotFound:
        case DeviceChangePlan::View::Unchanged:
            break;
    }
    if (plan.enableRemoveButton) {
        view_.SetRemoveButtonEnabled(true);
    }
    HoldControlsForJobs();
}

void CMainWnd::HandleDeviceChanges() {
    if (handlingDeviceChanges_) {
        return;  // the handling further up the stack takes it in turn
    }
    handlingDeviceChanges_ = true;
    while (!arrivalSettling_ && !deviceChanges_.empty()) {
        const bool arrival = deviceChanges_.front();
        deviceChanges_.pop_front();
        if (arrival) {
            OnDeviceArrival();
        } else {
            OnDeviceRemoval();
        }
    }
    handlingDeviceChanges_ = false;
}

void CMainWnd::OnDeviceArrival() {
    // A reset job waiting for its drive lists the drives at once, on its own thread.
    resetPage_.DeviceArrived();
    // The volumes need a moment; the window goes on answering meanwhile, and a change that
    // comes during the wait is handled after this one.
    if (::SetTimer(GetHWND(), kSettleTimerId, kArrivalSettleMs, nullptr) != 0) {
        arrivalSettling_ = true;
        return;
    }
    ::Sleep(kArrivalSettleMs);  // no timer to be had: the wait as the window's own
    OnArrivalSettled();
}

void CMainWnd::OnArrivalSettled() {
    if (arrivalSettling_) {
        ::KillTimer(GetHWND(), kSettleTimerId);
        arrivalSettling_ = false;
    }
    driveList_.ListDrives();
    for (const DriveRecord& record : session_.records) {
        driveList_.MeasureRecordVolume(record);
    }
    const bool busy = resetPage_.running() || jobs_.Busy();
    followAfterJobs_ = followAfterJobs_ || busy;
    const DeviceChangePlan plan = PlanArrival(session_.records.size(), busy);
    switch (plan.view) {
        case DeviceChangePlan::View::NotFound:
            view_.SetStatusLine(GetLangText(L"TIPS_Device_NotFound"));
            ShowPage(kPageNotice);
            break;
        case DeviceChangePlan::View::SeveralDrives:
            ShowSeveralDrivesNotice();
            break;
        case DeviceChangePlan::View::DriveFound:
            // The shown drive's own page stays with its status line (an unlock's arrival must
            // not take away "unlocked automatically").
            if (!plan.refreshDrive || !ShownPageStillFits()) {
                view_.SetStatusLine(GetLangText(L"TIPS_Device_Founded"));
            }
            if (plan.selectRememberedRow) {
                view_.SelectRow(session_.rememberedRow);
            }
            if (plan.refreshDrive) {
                RefreshSelectedDrive();
            }
            break;
        case DeviceChangePlan::View::NoDeviceTexts:
        case DeviceChangePlan::View::Unchanged:
            break;
    }
    HoldControlsForJobs();
    HandleDeviceChanges();  // what came during the wait, in order
}
