#include "client/window/MainWnd.h"

#include "client/text/LanguageFile.h"
#include "client/window/OverrideGuard.h"
#include "client/window/ProcessDriveManager.h"

#include <dbt.h>

using namespace DuiLib;

namespace {

template <typename Control>
Control* FindAs(CPaintManagerUI& manager, const wchar_t* name) {
    // A control of another kind than the window expects counts as missing.
    return dynamic_cast<Control*>(manager.FindControl(name));
}

bool IsSender(const TNotifyUI& msg, const wchar_t* name) {
    return msg.pSender != nullptr && msg.pSender->GetName() == name;
}

}  // namespace

CMainWnd::CMainWnd() {
    driveManager = AcquireProcessDriveManager();
}

// The records go with the list; the drive manager stays until process exit.
CMainWnd::~CMainWnd() = default;

LPCWSTR CMainWnd::GetWindowClassName() const {
    return kClassName;
}

CDuiString CMainWnd::GetSkinFile() {
    return RunOverride(L"CMainWnd::GetSkinFile", [] { return CDuiString(L"main_device.xml"); });
}

void CMainWnd::LookUpControls() {
    contactList = FindAs<CListUI>(m_pm, L"ContactList");
    findDevice = FindAs<CLabelUI>(m_pm, L"find_device");
    tabMain = FindAs<CTabLayoutUI>(m_pm, L"TabMain");
    closeButton = FindAs<CButtonUI>(m_pm, L"closebtn");
    deviceNameLabel = FindAs<CLabelUI>(m_pm, L"DeviceName");
    deviceNameManagerLabel = FindAs<CLabelUI>(m_pm, L"DeviceName_manager");
    totalSizeManagerLabel = FindAs<CLabelUI>(m_pm, L"TotalSize_Manager");
    usedSizeManagerLabel = FindAs<CLabelUI>(m_pm, L"UsedSize_Manager");
    surplusSizeManagerLabel = FindAs<CLabelUI>(m_pm, L"SurplusSize_Manager");
    totalSizeLabel = FindAs<CLabelUI>(m_pm, L"TotalSize");
    usedSizeLabel = FindAs<CLabelUI>(m_pm, L"UsedSize");
    surplusSizeLabel = FindAs<CLabelUI>(m_pm, L"SurplusSize");
    resetBusyIndicator = m_pm.FindControl(L"Decive_Ringer");
    resetBusyText = FindAs<CLabelUI>(m_pm, L"Decive_Ringer_Info");
    formattingButton = FindAs<CButtonUI>(m_pm, L"formatting_btn");
    loginEdit = FindAs<CEditUI>(m_pm, L"login_edit");
    productVersion = FindAs<CLabelUI>(m_pm, L"Product_Version");
    deleteConfirmButton = FindAs<CButtonUI>(m_pm, L"delete_confirm_btn");
    noticeLabel = FindAs<CLabelUI>(m_pm, L"No_FindDevice");
}

void CMainWnd::SetStatusLine(const std::wstring& text) {
    if (findDevice != nullptr) {
        findDevice->SetText(text.c_str());
        findDevice->SetToolTip(text.c_str());
    }
}

void CMainWnd::Init() {
    RunOverride(L"CMainWnd::Init", [this] {
        LookUpControls();
        if (CControlUI* icon = m_pm.FindControl(L"productIcon")) {
            icon->SetVisible(true);
        }
        records.clear();
        if (driveManager != nullptr) {
            driveManager->Enumerate(records);
        }
        if (productVersion != nullptr) {
            productVersion->SetText((GetLangText(L"Product_Version") + L"4.5").c_str());
        }
        if (closeButton != nullptr) {
            closeButton->SetToolTip(GetLangText(L"ACTION_Close").c_str());
        }
        if (records.empty()) {
            SetStatusLine(GetLangText(L"TIPS_Device_NotFound"));
            ShowPage(kPageNotice);
        } else if (records.size() >= 3) {
            SetStatusLine(GetLangText(L"TIPS_Device_Founded"));
            if (noticeLabel != nullptr) {
                noticeLabel->SetText(GetLangText(L"TIPS_Alert_TwoSSD_Warning").c_str());
            }
            if (tabMain != nullptr) {
                tabMain->SelectItem(kPageNotice);
            }
        } else {
            SetStatusLine(GetLangText(L"TIPS_Device_Founded"));
            RefreshStatus();
            FillDriveList();
            if (contactList != nullptr) {
                contactList->SelectItem(0, false);
            }
            RefreshStatus();
            CheckServer();
        }
    });
}

void CMainWnd::RefreshStatus() {
    SecurityState state = driveManager != nullptr ? driveManager->GetSecurityState(selectedDrive)
                                                  : SecurityState::QueryFailed;
    switch (state) {
        case SecurityState::Locked:
            driveLocked = 1;
            ShowPage(kPageLocked);
            break;
        case SecurityState::Unlocked:
            driveLocked = 0;
            ShowPage(kPageUnlocked);
            RefreshCapacityView();
            break;
        case SecurityState::NoPassword:
            driveLocked = 0;
            ShowPage(kPageNoPassword);
            break;
        case SecurityState::UnrecognizedReply:
        case SecurityState::QueryFailed:
        default:
            ShowPage(kPageNotice);
            if (noticeLabel != nullptr) {
                noticeLabel->SetText(GetLangText(L"TIPS_Notice_GetStatusErro").c_str());
            }
            break;
    }
    RefreshCapacityView();
}

void CMainWnd::SetEditText(const wchar_t* name, LPCWSTR text) {
    if (CControlUI* control = m_pm.FindControl(name)) {
        control->SetText(text);
    }
}

void CMainWnd::ShowPage(unsigned page) {
    // The capacity captions are read on every call; a page beyond 7 has no rows, so nothing changes.
    ApplyPageTexts(page);
    if (page > kPageRemovePassword) {
        return;
    }
    if (page == kPageNoPassword) {
        RefreshCapacityView();
        SetEditText(L"create_first_edit", L"");
        SetEditText(L"create_sec_edit", L"");
    }
    // Page 4's password edits are emptied by its text rows.
    if (tabMain != nullptr) {
        tabMain->SelectItem(static_cast<int>(page));
    }
}

void CMainWnd::Notify(TNotifyUI& msg) {
    if (msg.sType == kNotifyClick) {
        if (IsSender(msg, L"Btn_Encrypt")) {
            ShowPage(kPageSetPassword);
        } else if (IsSender(msg, L"create_confirm_btn")) {
            OnCreatePassword();
        } else if (IsSender(msg, L"create_cancel_btn")) {
            ShowPage(kPageNoPassword);
        } else if (IsSender(msg, L"login_btn")) {
            OnUnlock();
        } else if (IsSender(msg, L"lost_passwd_btn")) {
            ShowPage(kPageReset);
        } else if (IsSender(msg, L"formatting_btn")) {
            OnStartReset();
        } else if (IsSender(msg, L"modifylock_btn")) {
            ShowPage(kPageChangePassword);
        } else if (IsSender(msg, L"unlock_btn")) {
            ShowPage(kPageRemovePassword);
        } else if (IsSender(msg, L"delete_confirm_btn")) {
            if (deleteConfirmButton != nullptr) {
                deleteConfirmButton->SetEnabled(false);
            }
            OnRemovePassword();
        } else if (IsSender(msg, L"delete_cancel_btn") || IsSender(msg, L"modify_cancel_btn")) {
            ShowPage(kPageUnlocked);
            RefreshCapacityView();
        } else if (IsSender(msg, L"modify_confirm_btn")) {
            OnChangePassword();
        } else if (IsSender(msg, L"back_btn")) {
            ShowPage(kPageLocked);
        }
    } else if (msg.sType == kNotifyTextChanged) {
        FilterPasswordInput();
    } else if (msg.sType == kNotifyItemClick && IsSender(msg, L"DeviceItem")) {
        UINT_PTR row = msg.pSender->GetTag();
        if (row < records.size()) {
            selectedRow = static_cast<int>(row);
            selectedDrive = records[row].index;
            RefreshStatus();
        }
    }
    // Last: the base closes the window for "closebtn", which may end this object.
    WindowImplBase::Notify(msg);
}

LRESULT CMainWnd::HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM, BOOL&) {
    if (msg == WM_DEVICECHANGE) {
        if (wParam == DBT_DEVICEARRIVAL) {
            OnDeviceArrival();
        } else if (wParam == DBT_DEVICEREMOVECOMPLETE) {
            OnDeviceRemoval();
        }
    }
    // WM_RESET_DONE, WM_LOGIN_OK, WM_LOGIN_FAIL and WM_RESET_FAIL are handled here together with
    // the workers that send them. Every message goes on to the base's own processing.
    return 0;
}

void CMainWnd::OnFinalMessage(HWND hWnd) {
    RunOverride(L"CMainWnd::OnFinalMessage", [this, hWnd] {
        WindowImplBase::OnFinalMessage(hWnd);
        ::PostQuitMessage(0);
        delete this;
    });
}

// ---- Operations that arrive with later work -------------------------------------------------------

// Setting a password comes with the password operations.
void CMainWnd::OnCreatePassword() {}
// Unlocking comes with the password operations and their worker.
void CMainWnd::OnUnlock() {}
// Removing the password comes with the password operations.
void CMainWnd::OnRemovePassword() {}
// Changing the password comes with the password operations.
void CMainWnd::OnChangePassword() {}
// The password input filter comes with the password operations.
void CMainWnd::FilterPasswordInput() {}
// The reset job comes with the reset work.
void CMainWnd::OnStartReset() {}
// The service guard comes with the service-guard work.
void CMainWnd::CheckServer() {}
// Attach handling comes with the device-change work.
void CMainWnd::OnDeviceArrival() {}
// Detach handling comes with the device-change work.
void CMainWnd::OnDeviceRemoval() {}
