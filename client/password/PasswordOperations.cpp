// Setting, unlocking, removing and changing the password of the selected drive, and the filter
// that keeps the password fields to the characters a password may hold.

#include "client/password/PasswordText.h"
#include "client/password/UnlockThread.h"
#include "client/text/LanguageFile.h"
#include "client/window/MainWnd.h"

namespace {

constexpr const wchar_t* kFilteredFields[] = {L"create_first_edit", L"create_sec_edit", L"modify_first_edit",
                                              L"modify_sec_edit", L"login_edit"};

}  // namespace

void CMainWnd::RefusePassword(const wchar_t* field) {
    ShowPrompt(GetLangText(L"TIPS_Alert_Password_Unusable"));
    view_.FocusAndSelectAll(field);
}

void CMainWnd::OnCreatePassword() {
    SecretText first;
    SecretText second;
    view_.ReadSecret(L"create_first_edit", first);
    view_.ReadSecret(L"create_sec_edit", second);
    if (first.empty()) {
        view_.FocusField(L"create_first_edit");
        return;
    }
    if (second.empty()) {
        view_.FocusField(L"create_sec_edit");
        return;
    }
    if (!first.Equals(second)) {
        ShowPrompt(GetLangText(L"TIPS_Alert_Not_Same_Password"));
        view_.FocusField(L"create_sec_edit");
        return;
    }
    PasswordField password;
    if (ConvertPassword(first, ::GetACP(), PasswordRule::Exact, password) != PasswordConversion::Converted) {
        RefusePassword(L"create_first_edit");
        return;
    }
    if (driveManager_ == nullptr) {
        return;
    }
    const DriveManager::WorkerDrive drive = SelectedDriveSnapshot();
    if (driveManager_->SetPassword(password, drive.path) != 1) {
        return;  // the fields keep their text; the drive said no
    }
    // The chip restarts with the password in force: the drive detaches and attaches again, and
    // the device-change handling shows its new page.
    DriveManager::PathBuffer path = drive.path;
    (void)driveManager_->entries()->JMChipRstEx(path.bytes);
    view_.SetFieldText(L"create_first_edit", L"");
    view_.SetFieldText(L"create_sec_edit", L"");
}

void CMainWnd::OnUnlock() {
    SecretText text;
    view_.ReadSecret(L"login_edit", text);
    if (text.empty()) {
        view_.FocusField(L"login_edit");
        return;
    }
    PasswordField password;
    if (ConvertPassword(text, ::GetACP(), PasswordRule::AsTyped, password) != PasswordConversion::Converted) {
        RefusePassword(L"login_edit");
        return;
    }
    if (driveManager_ == nullptr || !driveManager_->workerMutex) {
        return;
    }
    base::MutexLock lock(driveManager_->workerMutex.get(), INFINITE);
    if (!lock.held()) {
        return;
    }
    driveManager_->workerDriveIndex = session_.selectedDrive;
    driveManager_->workerWindow = GetHWND();
    driveManager_->workerDrive = SelectedDriveSnapshot();
    driveManager_->workerPassword = password;
    if (!driveManager_->StartWorker(&UnlockThread)) {
        driveManager_->workerPassword.Clear();
    }
}

void CMainWnd::OnRemovePassword() {
    const sdk::EntryTable* entries = driveManager_ != nullptr ? driveManager_->entries() : nullptr;
    DriveManager::PathBuffer path = SelectedDriveSnapshot().path;
    if (entries == nullptr || entries->AP_EraseSecurityInfoSafeMode(path.bytes) == 0) {
        // The confirm button stays disabled until a drive detaches.
        ShowPrompt(GetLangText(L"TIPS_Alert_Close_Password_Fail"));
        return;
    }
    session_.driveLocked = 0;
    // The same drive restarts, open now; the device-change handling shows its page.
    (void)entries->JMChipRstEx(path.bytes);
}

void CMainWnd::OnChangePassword() {
    SecretText replacement;
    SecretText repetition;
    SecretText current;
    view_.ReadSecret(L"modify_first_edit", replacement);
    view_.ReadSecret(L"modify_sec_edit", repetition);
    view_.ReadSecret(L"modify_Old_edit", current);
    if (replacement.empty()) {
        view_.FocusField(L"modify_first_edit");
        return;
    }
    if (repetition.empty()) {
        view_.FocusField(L"modify_sec_edit");
        return;
    }
    if (current.empty()) {
        view_.FocusField(L"modify_Old_edit");
        return;
    }
    if (!replacement.Equals(repetition)) {
        ShowPrompt(GetLangText(L"TIPS_Alert_Not_Same_Password"));
        view_.FocusField(L"modify_sec_edit");
        return;
    }
    PasswordChangeBlock block;
    if (ConvertPassword(current, ::GetACP(), PasswordRule::AsTyped, block.current) != PasswordConversion::Converted) {
        RefusePassword(L"modify_Old_edit");
        return;
    }
    if (ConvertPassword(repetition, ::GetACP(), PasswordRule::Exact, block.replacement) !=
        PasswordConversion::Converted) {
        RefusePassword(L"modify_first_edit");
        return;
    }
    const int changed = driveManager_ != nullptr ? driveManager_->ChangePassword(block, SelectedDriveSnapshot().path) : 0;
    if (changed != 1) {
        ShowPrompt(GetLangText(L"TIPS_Alert_Modif_Password_Fail"));
        return;
    }
    view_.SetFieldText(L"modify_first_edit", L"");
    view_.SetFieldText(L"modify_sec_edit", L"");
    ShowPage(kPageUnlocked);
    RefreshCapacityView();
}

void CMainWnd::FilterPasswordInput() {
    for (const wchar_t* field : kFilteredFields) {
        view_.SetFieldMaxChar(field, kPasswordMaxCharacters);
        SecretText text;
        view_.ReadSecret(field, text);
        if (!text.empty() && FilterPasswordText(text)) {
            // Setting the text puts the caret at its end.
            view_.SetFieldText(field, text.c_str());
        }
    }
}
