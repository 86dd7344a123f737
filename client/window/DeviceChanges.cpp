// Drives attached and detached: the status line, the list and the page follow what is plugged in,
// and a reset that waits for its drive learns that the drive is back.

#include "client/text/LanguageFile.h"
#include "client/window/MainWnd.h"

namespace {

// Volumes of an attached drive need a moment before the system reports them.
constexpr DWORD kArrivalSettleMs = 1500;

}  // namespace

void CMainWnd::RefreshSelectedDrive() {
    RefreshStatus();
    FillDriveList();
    view_.SelectRow(0);
    CheckServer();
}

void CMainWnd::OnDeviceRemoval() {
    session_.cdromSeen = 0;
    const bool hadRecords = !session_.records.empty();
    if (hadRecords) {
        session_.RememberSelection();
        session_.records.clear();
        if (driveManager_ != nullptr) {
            driveManager_->Enumerate(session_.records);
        }
    }
    const bool resetBusy = driveManager_ != nullptr && driveManager_->resetBusy != 0;
    const DeviceChangePlan plan = PlanRemoval(hadRecords, session_.records.size(), resetBusy);
    if (plan.forgetRemembered) {
        session_.ForgetRemembered();
        if (driveManager_ != nullptr) {
            driveManager_->reattached = 0;
        }
    }
    switch (plan.view) {
        case DeviceChangePlan::View::NoDeviceTexts:
            view_.RemoveAllRows();
            ShowNoDeviceTexts();
            break;
        case DeviceChangePlan::View::SeveralDrives:
            ShowSeveralDrivesNotice();
            break;
        case DeviceChangePlan::View::DriveFound:
            view_.SetStatusLine(GetLangText(L"TIPS_Device_Founded"));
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
}

void CMainWnd::OnDeviceArrival() {
    // The window's thread waits; a second change meanwhile is handled after this one.
    ::Sleep(kArrivalSettleMs);
    session_.records.clear();
    if (driveManager_ != nullptr) {
        driveManager_->Enumerate(session_.records);
    }
    for (const DriveRecord& record : session_.records) {
        MeasureRecordVolume(record);
    }
    const bool resetBusy = driveManager_ != nullptr && driveManager_->resetBusy != 0;
    const DeviceChangePlan plan = PlanArrival(session_.records.size(), resetBusy);
    switch (plan.view) {
        case DeviceChangePlan::View::NotFound:
            view_.SetStatusLine(GetLangText(L"TIPS_Device_NotFound"));
            ShowPage(kPageNotice);
            break;
        case DeviceChangePlan::View::SeveralDrives:
            ShowSeveralDrivesNotice();
            break;
        case DeviceChangePlan::View::DriveFound:
            view_.SetStatusLine(GetLangText(L"TIPS_Device_Founded"));
            if (plan.selectRememberedRow) {
                view_.SelectRow(session_.rememberedRow);
            }
            if (session_.RememberedDriveIsBack() && driveManager_ != nullptr) {
                driveManager_->reattached = 1;
            }
            if (plan.refreshDrive) {
                RefreshSelectedDrive();
            }
            break;
        case DeviceChangePlan::View::NoDeviceTexts:
        case DeviceChangePlan::View::Unchanged:
            break;
    }
}
