#include "client/window/MainWnd.h"

#include "client/text/LanguageFile.h"
#include "client/window/OverrideGuard.h"
#include "client/window/ProcessDriveManager.h"
#include "client/trust/SessionAccount.h"

#include <dbt.h>


using namespace DuiLib;

namespace {

bool IsSender(const TNotifyUI& msg, const wchar_t* name) {
    return msg.pSender != nullptr && msg.pSender->GetName() == name;
}

}  // namespace

CMainWnd::CMainWnd() : driveManager_(AcquireProcessDriveManager()) {
    // Whose copy: the client runs elevated, and a standard user's client runs as the
    // administrator who approved the prompt, with that administrator's hive and data-protection
    // keys. Copies are kept and used only when the client's account is the session's own user;
    // otherwise the feature is not offered (see client/trust/SessionAccount.h).
    if (trust::RunsAsSessionUser()) {
        UseTrustedPasswords(std::make_shared<const trust::TrustedPasswords>());
    }
    UseAutoLockSettings(std::make_shared<const auto_lock::AutoLockSettings>());
}

std::optional<DriveOperations> CMainWnd::OperationsOn(const DriveManager* manager) {
    if (manager == nullptr || !manager->bound()) {
        return std::nullopt;
    }
    return DriveOperations(*manager, nullptr);
}

void CMainWnd::UseTrustedPasswords(std::shared_ptr<const trust::TrustedPasswords> store) {
    trusted_ = std::move(store);
    passwords_.SetTrustedPasswords(trusted_.get());
    if (operations_) {
        operations_->UseTrustedPasswords(trusted_.get());
    }
}

void CMainWnd::UseAutoLockSettings(std::shared_ptr<const auto_lock::AutoLockSettings> settings) {
    autoLockSettings_ = std::move(settings);
    autoLock_.SetSettings(autoLockSettings_.get());
    if (operations_ && autoLockSettings_) {
        operations_->UseAutoLockSettings(*autoLockSettings_);
    }
}

// The records go with the session; the drive manager stays until the process releases it.
CMainWnd::~CMainWnd() = default;

LPCWSTR CMainWnd::GetWindowClassName() const {
    return kClassName;
}

CDuiString CMainWnd::GetSkinFile() {
    return RunOverride(L"CMainWnd::GetSkinFile", [] { return CDuiString(L"main_device.xml"); });
}

void CMainWnd::Init() {
    RunOverride(L"CMainWnd::Init", [this] {
        view_.Attach(m_pm);
        view_.ShowProductIcon();
        jobs_.SetWindow(GetHWND());
        serviceGuard_.SetOwner(GetHWND());
        resetPage_.SetWindow(GetHWND());
        if (operations_) {
            // A wait for a restarted drive looks at every arrival, and ends with the window.
            operations_->UseEvents(resetPage_.arrivalEvent(), jobs_.stopEvent());
        }
        driveList_.ListDrives();
        view_.SetVersionLine(GetLangText(L"Product_Version") + L"4.5");
        view_.SetCloseToolTip(GetLangText(L"ACTION_Close"));
        switch (KindOfListing(session_.records.size())) {
            case ListingKind::NoDrive:
                view_.SetStatusLine(GetLangText(L"TIPS_Device_NotFound"));
                ShowPage(kPageNotice);
                break;
            case ListingKind::SeveralDrives:
                view_.SetStatusLine(GetLangText(L"TIPS_Device_Founded"));
                ShowSeveralDrivesNotice();
                break;
            case ListingKind::OneDrive:
                view_.SetStatusLine(GetLangText(L"TIPS_Device_Founded"));
                RefreshStatus();
                FillDriveList();  // the selection stays on its drive; its page is shown again below
                view_.SelectRow(0);
                RefreshStatus();
                CheckServer();
                break;
        }
    });
}

void CMainWnd::ShowSeveralDrivesNotice() {
    autoLock_.PageShown(kPageNotice);
    view_.SetStatusLine(GetLangText(L"TIPS_Device_Founded"));
    view_.SetNotice(GetLangText(L"TIPS_Alert_TwoSSD_Warning"));
    view_.SelectPage(kPageNotice);
}

void CMainWnd::RefreshStatus() {
    const SecurityState state = driveManager_ != nullptr ? driveManager_->GetSecurityState(session_.selectedDrive)
                                                         : SecurityState::QueryFailed;
    const StatusPage target = PageForState(state);
    if (target.driveLocked >= 0) {
        session_.driveLocked = target.driveLocked;
    }
    if (state == SecurityState::NoPassword && resetPage_.IsUnfinished(session_.selectedKey)) {
        // Erased by a reset that stopped short: the reset page, from which it is finished.
        ShowPage(kPageReset);
        return;
    }
    ShowPage(static_cast<unsigned>(target.page));
    if (target.capacityView) {
        RefreshCapacityView();
    }
    if (target.statusError) {
        view_.SetNotice(GetLangText(L"TIPS_Notice_GetStatusErro"));
    }
    RefreshCapacityView();
    if (target.page == kPageLocked) {
        passwords_.OfferSealedUnlock();  // a drive trusted here opens by itself
    }
}

void CMainWnd::KeepShownPage() {
    RefreshCapacityView();
    // Another program may have kept or forgotten the open drive's password on this computer.
    // The unlock page keeps its option as the person left it: it is their choice for this unlock.
    if (view_.CurrentPage() == kPageUnlocked) {
        passwords_.ShowTrustControls(kPageUnlocked);
    }
    // The tool may have turned the setting over, and the service may have noted the drive.
    if (view_.CurrentPage() == kPageUnlocked || view_.CurrentPage() == kPageLocked) {
        autoLock_.PageShown(static_cast<unsigned>(view_.CurrentPage()));
    }
}

void CMainWnd::FollowDrives() { ReadDrivesAgain(true); }

void CMainWnd::ShowDriveAfresh() { ReadDrivesAgain(false); }

void CMainWnd::ReadDrivesAgain(bool keepFittingPage) {
    const bool hadRecords = !session_.records.empty();
    driveList_.ListDrives();
    switch (KindOfListing(session_.records.size())) {
        case ListingKind::NoDrive:
            // The drive went: its page goes too (a notice already shown stays as it is).
            if (hadRecords || !keepFittingPage || view_.CurrentPage() != kPageNotice) {
                view_.RemoveAllRows();
                session_.rowKeys.clear();
                ShowNoDeviceTexts();
            }
            break;
        case ListingKind::SeveralDrives:
            ShowSeveralDrivesNotice();
            break;
        case ListingKind::OneDrive:
            if (keepFittingPage && ShownPageStillFits()) {
                KeepShownPage();
            } else {
                view_.SetStatusLine(GetLangText(L"TIPS_Device_Founded"));
                RefreshStatus();
            }
            driveList_.FillRows();
            view_.SelectRow(0);
            break;
    }
    HoldControlsForJobs();
}

void CMainWnd::OnDriveChangeAnnounced() {
    if (jobs_.Busy() || arrivalSettling_ || handlingDeviceChanges_) {
        // The job's own result, or the device change under way, shows the drive; then again.
        followAfterJobs_ = true;
        return;
    }
    followAfterJobs_ = false;
    FollowDrives();
}

void CMainWnd::ShowPage(unsigned page) {
    // The capacity captions are read on every call; a page beyond 7 has no rows, so nothing changes.
    view_.ApplyPageTexts(page);
    if (page > kPageRemovePassword) {
        return;
    }
    if (page == kPageNoPassword) {
        RefreshCapacityView();
        view_.SetFieldText(L"create_first_edit", L"");
        view_.SetFieldText(L"create_sec_edit", L"");
    }
    // Page 4's password fields are emptied by its text rows.
    if (page == kPageLocked || page == kPageUnlocked) {
        passwords_.ShowTrustControls(page);
    }
    autoLock_.PageShown(page);
    if (page == kPageLocked) {
        resetPage_.ShowResetOffer();
    }
    view_.SelectPage(static_cast<int>(page));
    pageKey_ = session_.selectedKey;
    // A page that asks for a password takes the keyboard at once.
    switch (page) {
        case kPageSetPassword:
            view_.FocusField(L"create_first_edit");
            break;
        case kPageChangePassword:
            view_.FocusField(L"modify_Old_edit");
            break;
        case kPageLocked:
            view_.FocusField(L"login_edit");
            break;
        default:
            break;
    }
}

void CMainWnd::CheckServer() {
    serviceGuard_.Check(session_.records, session_.cdromSeen);
}

void CMainWnd::ShowNoDeviceTexts() {
    autoLock_.PageShown(kPageNotice);
    view_.ShowNoDeviceTexts();
}

void CMainWnd::Notify(TNotifyUI& msg) {
    if (msg.sType == kNotifyClick) {
        // Each feature takes the clicks on its own buttons.
        if (msg.pSender != nullptr && !passwords_.HandleClick(msg.pSender->GetName()) &&
            !lock_.HandleClick(msg.pSender->GetName()) && !autoLock_.HandleClick(msg.pSender->GetName())) {
            (void)resetPage_.HandleClick(msg.pSender->GetName());
        }
    } else if (msg.sType == kNotifyTextChanged) {
        passwords_.FilterPasswordInput();
    } else if (msg.sType == kNotifyItemClick && IsSender(msg, L"DeviceItem")) {
        // The row's drive as listed now; nothing while a reset holds the list.
        if (!resetPage_.running() && session_.SelectRow(msg.pSender->GetTag())) {
            RefreshStatus();
        }
    }
    // Last: the base closes the window for "closebtn", which may end this object.
    WindowImplBase::Notify(msg);
}

LRESULT CMainWnd::HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM, BOOL& handled) {
    switch (msg) {
        case WM_CLOSE:
            if (resetPage_.HoldClose()) {
                handled = TRUE;  // the window closes once the reset has ended
            }
            break;
        case WM_TIMER:
            if (resetPage_.HandleTimer(wParam)) {
                handled = TRUE;
            } else if (wParam == kSettleTimerId) {
                OnArrivalSettled();
                handled = TRUE;
            }
            break;
        case WM_DEVICECHANGE:
            if (wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE) {
                deviceChanges_.push_back(wParam == DBT_DEVICEARRIVAL);
                HandleDeviceChanges();
            }
            break;
        case WM_RESET_DONE:
        case WM_LOGIN_OK:
        case WM_LOGIN_FAIL:
        case WM_RESET_FAIL:
        case WM_JOB_ENDED:
            // Each job's result object says what it is; the message only says that one is there.
            TakeJobResults();
            break;
        case WM_ACTIVATEAPP:
            if (wParam == FALSE) {
                leftForAnotherProgram_ = true;
            } else if (leftForAnotherProgram_) {
                // Back from another program: what it did to a drive shows at once.
                leftForAnotherProgram_ = false;
                OnDriveChangeAnnounced();
            }
            break;
        default:
            if (msg != 0 && msg == DriveChangedMessage()) {
                OnDriveChangeAnnounced();
                handled = TRUE;
            }
            break;
    }
    // Every message goes on to the base's own processing.
    return 0;
}

LRESULT CMainWnd::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CLOSE && handlerDepth_ > 0) {
        // Inside a nested loop of one of this window's handlers: the close comes once it returned.
        closeWhenUnwound_ = true;
        return 0;
    }
    ++handlerDepth_;
    const LRESULT result = WindowImplBase::HandleMessage(msg, wParam, lParam);
    if (--handlerDepth_ > 0) {
        return result;
    }
    if (deleteWhenUnwound_) {
        delete this;  // the window went while a handler ran; none is on the stack any more
        return result;
    }
    if (closeWhenUnwound_ && GetHWND() != nullptr) {
        closeWhenUnwound_ = false;
        Close(IDCLOSE);
    }
    return result;
}

void CMainWnd::OnFinalMessage(HWND hWnd) {
    RunOverride(L"CMainWnd::OnFinalMessage", [this, hWnd] {
        WindowImplBase::OnFinalMessage(hWnd);
        // The jobs end here, before the drive manager they use can be released.
        jobs_.StopAndJoin();
        ::PostQuitMessage(0);
        if (handlerDepth_ > 0) {
            deleteWhenUnwound_ = true;  // the outermost handler releases the object
            return;
        }
        delete this;
    });
}

void CMainWnd::TakeJobResults() {
    for (JobRunner::Result& result : jobs_.TakeResults()) {
        result();
    }
    if (followAfterJobs_ && !jobs_.Busy()) {
        OnDriveChangeAnnounced();
    }
}

void CMainWnd::HoldControlsForJobs() {
    view_.HoldDriveControls(resetPage_.running(), jobs_.Busy() && !resetPage_.running());
}
