// Setting, unlocking, removing and changing the password of the selected drive, and the filter
// that keeps the password fields to the characters a password may hold.

#include "client/password/PasswordCalls.h"
#include "client/password/PasswordText.h"
#include "client/reset/VolumeRescan.h"
#include "client/text/LanguageFile.h"
#include "client/window/MainWnd.h"
#include "client/window/WorkerMessages.h"

#include <functional>
#include <memory>

namespace {

// FilterPasswordInput goes through this list by field name. A field that is not listed gets
// neither the length limit nor the character filter there.
constexpr const wchar_t* kFilteredFields[] = {L"create_first_edit", L"create_sec_edit", L"modify_first_edit",
                                              L"modify_sec_edit", L"login_edit"};

}  // namespace

// The caller passes the field whose text did not convert. The focus goes there after the prompt
// with the old text selected, so that typing replaces it.
void CMainWnd::RefusePassword(const wchar_t* field) {
    ShowPrompt(GetLangText(L"TIPS_Alert_Password_Unusable"));
    view_.FocusAndSelectAll(field);
}

// Each check that fails puts the focus on a field, or shows a prompt, and returns before the drive
// is touched. Only two filled, equal and convertible entries lead to a job, and its answer arrives
// in the second lambda.
void CMainWnd::OnCreatePassword() {
    SecretText first;
    SecretText second;
    view_.ReadSecret(L"create_first_edit", first);
    view_.ReadSecret(L"create_sec_edit", second);
    // Emptiness is tested before equality, because two empty fields hold the same text and must
    // not pass as a matching pair.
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
    // The two entries are equal by now, so converting the first one is enough.
    if (ConvertPassword(first, ::GetACP(), PasswordRule::Exact, password) != PasswordConversion::Converted) {
        RefusePassword(L"create_first_edit");
        return;
    }
    const sdk::EntryTable* entries = driveManager_ != nullptr ? driveManager_->entries() : nullptr;
    if (entries == nullptr) {
        return;
    }
    // A std::function copies what its callable captures. With a shared pointer those copies share
    // one password buffer, so the single Clear in the job wipes it for all of them; a password
    // captured by value would leave one behind in each copy.
    auto secret = std::make_shared<PasswordField>(password);
    password.Clear();
    // The target is captured by value before the job starts, so selecting another drive meanwhile
    // cannot redirect the password to it.
    const DriveTarget drive = SelectedDriveSnapshot();
    // On success the chip restarts with the password in force: the drive detaches and attaches
    // again, and the device-change handling shows its new page.
    (void)StartPasswordJob(
        [entries, drive, secret] {
            const bool set = SetDrivePassword(*entries, drive, *secret);
            secret->Clear();
            return set;
        },
        [this](bool set) {
            if (!set) {
                // The fields keep their text, for another try.
                ShowPrompt(GetLangText(L"TIPS_Alert_Set_Password_Fail"));
                return;
            }
            view_.SetFieldText(L"create_first_edit", L"");
            view_.SetFieldText(L"create_sec_edit", L"");
        });
}

// Runs `call` as a job and hands its answer to `ended`. While another job runs, neither function
// is called and false is returned, so a caller that must restore a control has to look at the
// result, as OnRemovePassword does.
bool CMainWnd::StartPasswordJob(std::function<bool()> call, std::function<void(bool)> ended) {
    if (passwordJobRunning_ || resetRunning_) {
        return false;  // one job on the drive at a time: a click meanwhile asks nothing of it
    }
    // The flag goes down and the controls are updated before `ended` runs. Its own changes to the
    // controls therefore come last, such as the remove button enabled after a failed removal, and
    // are not undone here.
    auto finish = [this, ended](bool succeeded) {
        passwordJobRunning_ = false;
        HoldControlsForJobs();
        ended(succeeded);
    };
    // The last argument is a completion prepared in advance that reports false. Through it `ended`
    // is told of a failure without any answer from `call`.
    const bool started = jobs_.Start(
        [call, finish]() -> JobRunner::Completion {
            const bool succeeded = call();
            return {WM_JOB_ENDED, [finish, succeeded] { finish(succeeded); }};
        },
        {WM_JOB_ENDED, [finish] { finish(false); }});
    // Raised only for a job that started. After a failed start no completion would lower the flag,
    // and each later password job would be refused.
    if (started) {
        passwordJobRunning_ = true;
        HoldControlsForJobs();
    }
    return started;
}

// Goes to jobs_ directly instead of through StartPasswordJob, because its completions carry
// WM_LOGIN_OK or WM_LOGIN_FAIL and end in OnUnlockEnded. That is why the busy check and the
// raising of the flag are repeated here.
void CMainWnd::OnUnlock() {
    SecretText text;
    view_.ReadSecret(L"login_edit", text);
    if (text.empty()) {
        view_.FocusField(L"login_edit");
        return;
    }
    PasswordField password;
    // A password that the drive already has is converted with AsTyped, here and for the current
    // password in OnChangePassword. A new password is converted with Exact.
    if (ConvertPassword(text, ::GetACP(), PasswordRule::AsTyped, password) != PasswordConversion::Converted) {
        RefusePassword(L"login_edit");
        return;
    }
    if (passwordJobRunning_ || resetRunning_ || driveManager_ == nullptr || driveManager_->entries() == nullptr) {
        return;  // one job at a time: a second click while one runs asks nothing of the drive
    }
    const DriveTarget drive = SelectedDriveSnapshot();
    if (drive.empty()) {
        return;
    }
    // The job's own copy of the password, wiped when the job is done with it.
    auto secret = std::make_shared<PasswordField>(password);
    password.Clear();
    const sdk::EntryTable* entries = driveManager_->entries();
    const bool started = jobs_.Start([this, entries, drive, secret]() -> JobRunner::Completion {
        const bool unlocked = UnlockDrive(*entries, drive, *secret);
        // Wiped before the rescan, which has no use for the password.
        secret->Clear();
        if (unlocked) {
            (void)RescanVolumes();  // the volume shows up by itself if the tool is missing
        }
        // The message and the handler's argument both follow the login alone; the outcome of the
        // rescan does not change them.
        return {unlocked ? WM_LOGIN_OK : WM_LOGIN_FAIL, [this, drive, unlocked] { OnUnlockEnded(drive, unlocked); }};
    }, {WM_LOGIN_FAIL, [this, drive] { OnUnlockEnded(drive, false); }});
    if (started) {
        passwordJobRunning_ = true;
        HoldControlsForJobs();
    }
}

void CMainWnd::OnRemovePassword() {
    const sdk::EntryTable* entries = driveManager_ != nullptr ? driveManager_->entries() : nullptr;
    const DriveTarget drive = SelectedDriveSnapshot();
    // Without an entry table the && stops before StartPasswordJob, so `started` is false and the
    // button is enabled again below, just as when the job is refused.
    const bool started = entries != nullptr && StartPasswordJob([entries, drive] { return RemoveDrivePassword(*entries, drive); },
                                                                [this](bool removed) {
                                                                    if (removed) {
                                                                        // The same drive restarts, open now; the device-change
                                                                        // handling shows its page and enables the button.
                                                                        session_.driveLocked = 0;
                                                                        return;
                                                                    }
                                                                    ShowPrompt(GetLangText(L"TIPS_Alert_Close_Password_Fail"));
                                                                    // The page stays usable: the removal may be tried again.
                                                                    view_.SetRemoveButtonEnabled(true);
                                                                });
    // A refused job never reaches the handler above, so the button has to be enabled here or the
    // removal could not be tried again.
    if (!started) {
        view_.SetRemoveButtonEnabled(true);
    }
}

void CMainWnd::OnChangePassword() {
    SecretText replacement;
    SecretText repetition;
    SecretText current;
    view_.ReadSecret(L"modify_first_edit", replacement);
    view_.ReadSecret(L"modify_sec_edit", repetition);
    view_.ReadSecret(L"modify_Old_edit", current);
    // The first empty field in this order gets the focus. With only the current password missing,
    // for example, the first two checks pass and the focus goes to modify_Old_edit.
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
    // The repetition equals the replacement by now, so either could be converted. A refusal points
    // to the first of the two new fields.
    if (ConvertPassword(repetition, ::GetACP(), PasswordRule::Exact, block.replacement) !=
        PasswordConversion::Converted) {
        RefusePassword(L"modify_first_edit");
        return;
    }
    const sdk::EntryTable* entries = driveManager_ != nullptr ? driveManager_->entries() : nullptr;
    if (entries == nullptr) {
        ShowPrompt(GetLangText(L"TIPS_Alert_Modif_Password_Fail"));
        return;
    }
    // Both passwords travel in one shared block, which the job wipes as soon as the drive has
    // answered, whether the change succeeded or not.
    auto secrets = std::make_shared<PasswordChangeBlock>();
    secrets->current = block.current;
    secrets->replacement = block.replacement;
    block.current.Clear();
    block.replacement.Clear();
    const DriveTarget drive = SelectedDriveSnapshot();
    (void)StartPasswordJob(
        [entries, drive, secrets] {
            const bool changed = ChangeDrivePassword(*entries, drive, *secrets);
            secrets->current.Clear();
            secrets->replacement.Clear();
            return changed;
        },
        [this](bool changed) {
            if (!changed) {
                ShowPrompt(GetLangText(L"TIPS_Alert_Modif_Password_Fail"));
                return;
            }
            view_.SetFieldText(L"modify_first_edit", L"");
            view_.SetFieldText(L"modify_sec_edit", L"");
            // No chip reset follows a change, so the drive does not detach and bring up a page by
            // itself; the handler has to show it.
            ShowPage(kPageUnlocked);
            RefreshCapacityView();
        });
}

// A field is written back only when FilterPasswordText returns true. Otherwise it is left alone,
// and the caret stays where the user put it.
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
