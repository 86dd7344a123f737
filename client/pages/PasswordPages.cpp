#include "client/pages/PasswordPages.h"

#include "client/operations/PasswordCalls.h"
#include "client/operations/PasswordText.h"
#include "client/volumes/VolumeRescan.h"
#include "client/text/LanguageFile.h"
#include "client/trust/CopyFollowsDrive.h"
#include "client/drives/DriveSession.h"
#include "client/ui/WorkerMessages.h"

#include <functional>
#include <memory>

namespace {

constexpr const wchar_t* kFilteredFields[] = {L"create_first_edit", L"create_sec_edit", L"modify_first_edit",
                                              L"modify_sec_edit", L"login_edit"};

}  // namespace

bool PasswordPages::HandleClick(const DuiLib::CDuiString& name) {
    if (name == L"Btn_Encrypt") {
        host_.ShowPage(kPageSetPassword);
    } else if (name == L"create_confirm_btn") {
        OnCreatePassword();
    } else if (name == L"create_cancel_btn") {
        host_.ShowPage(kPageNoPassword);
    } else if (name == L"login_btn") {
        OnUnlock();
    } else if (name == L"modifylock_btn") {
        host_.ShowPage(kPageChangePassword);
    } else if (name == L"unlock_btn") {
        host_.ShowPage(kPageRemovePassword);
    } else if (name == L"delete_confirm_btn") {
        view_.SetRemoveButtonEnabled(false);
        OnRemovePassword();
    } else if (name == L"delete_cancel_btn" || name == L"modify_cancel_btn") {
        host_.ShowPage(kPageUnlocked);
        host_.RefreshCapacityView();
    } else if (name == L"modify_confirm_btn") {
        OnChangePassword();
    } else if (name == L"trust_forget_btn") {
        ForgetShownDrive();
    } else if (name == L"trust_option") {
        // The choice is read when the typed password unlocks the drive.
    } else {
        return false;
    }
    return true;
}

void PasswordPages::RefusePassword(const wchar_t* field) {
    host_.ShowPrompt(GetLangText(L"TIPS_Alert_Password_Unusable"));
    view_.FocusAndSelectAll(field);
}

void PasswordPages::OnCreatePassword() {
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
        host_.ShowPrompt(GetLangText(L"TIPS_Alert_Not_Same_Password"));
        view_.FocusField(L"create_sec_edit");
        return;
    }
    PasswordField password;
    if (ConvertPassword(first, ::GetACP(), PasswordRule::Exact, password) != PasswordConversion::Converted) {
        RefusePassword(L"create_first_edit");
        return;
    }
    const sdk::EntryTable* entries = this->entries();
    if (entries == nullptr) {
        return;
    }
    auto secret = std::make_shared<PasswordField>(password);
    password.Clear();
    const DriveTarget drive = host_.SelectedDriveSnapshot();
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
                host_.ShowPrompt(GetLangText(L"TIPS_Alert_Set_Password_Fail"));
                return;
            }
            view_.SetFieldText(L"create_first_edit", L"");
            view_.SetFieldText(L"create_sec_edit", L"");
        });
}

bool PasswordPages::StartPasswordJob(std::function<bool()> call, std::function<void(bool)> ended) {
    if (running_ || host_.ResetRunning()) {
        return false;  // one job on the drive at a time: a click meanwhile asks nothing of it
    }
    auto finish = [this, ended](bool succeeded) {
        running_ = false;
        host_.JobsChanged();
        ended(succeeded);
    };
    const bool started = jobs_.Start(
        [call, finish]() -> JobRunner::Completion {
            const bool succeeded = call();
            return {WM_JOB_ENDED, [finish, succeeded] { finish(succeeded); }};
        },
        {WM_JOB_ENDED, [finish] { finish(false); }});
    if (started) {
        running_ = true;
        host_.JobsChanged();
    }
    return started;
}

void PasswordPages::OnUnlock() {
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
    if (running_ || host_.ResetRunning() || entries() == nullptr) {
        return;  // one job at a time: a second click while one runs asks nothing of the drive
    }
    const DriveTarget drive = host_.SelectedDriveSnapshot();
    if (drive.empty()) {
        return;
    }
    // The job's own copy of the password, wiped when the job is done with it.
    auto secret = std::make_shared<PasswordField>(password);
    password.Clear();
    (void)StartUnlock(drive, std::move(secret), UnlockSource::Typed, view_.TrustOptionChecked());
}

bool PasswordPages::StartUnlock(const DriveTarget& drive, std::shared_ptr<PasswordField> secret, UnlockSource source,
                                bool remember) {
    const sdk::EntryTable* entries = this->entries();
    if (running_ || host_.ResetRunning() || entries == nullptr || drive.empty()) {
        return false;
    }
    const std::shared_ptr<const trust::TrustedPasswords> trusted = trusted_;
    const bool started = jobs_.Start([this, entries, drive, secret, source, remember, trusted]() -> JobRunner::Completion {
        const bool unlocked = UnlockDrive(*entries, drive, *secret);
        if (trusted != nullptr) {
            // The copy follows what the drive said; the option on the page is the owner's choice
            // to keep the drive trusted.
            if (source == UnlockSource::Typed && unlocked) {
                trust::CopyAfterTypedUnlock(*trusted, drive.key, remember, *secret);
            } else if (source == UnlockSource::Sealed && !unlocked) {
                trust::CopyAfterSealedUnlockFailed(*trusted, drive.key);
            }
        }
        secret->Clear();
        if (unlocked) {
            (void)RescanVolumes();  // the volume shows up by itself if the tool is missing
        }
        return {unlocked ? WM_LOGIN_OK : WM_LOGIN_FAIL,
                [this, drive, unlocked, source] { OnUnlockEnded(drive, unlocked, source); }};
    }, {WM_LOGIN_FAIL, [this, drive, source] { OnUnlockEnded(drive, false, source); }});
    if (started) {
        running_ = true;
        host_.JobsChanged();
    }
    return started;
}

void PasswordPages::OnUnlockEnded(const DriveTarget& drive, bool unlocked, UnlockSource source) {
    running_ = false;
    host_.JobsChanged();
    if (host_.ResetRunning() || drive.key != host_.ShownDriveKey()) {
        // Another job holds the page, or the window shows another drive by now: its page stays;
        // the device changes show what became of the unlocked drive.
        return;
    }
    if (unlocked) {
        noticeKey_.clear();  // told and done
        noticeText_.clear();
        if (source == UnlockSource::Typed && drive.key == keptLockedKey_) {
            keptLockedKey_.clear();
        }
        // The job has already had the disks rescanned, so the capacity view finds the volume.
        host_.ShowPage(kPageUnlocked);
        view_.SetFieldText(L"login_edit", L"");
        host_.RefreshCapacityView();
        if (source == UnlockSource::Sealed) {
            view_.SetStatusLine(GetLangText(L"TIPS_Trust_Unlocked_Automatically"));
        }
        return;
    }
    if (source == UnlockSource::Sealed) {
        // The copy is gone (the password was changed elsewhere): the owner types it, told why.
        host_.ShowPage(kPageLocked);
        ShowTrustNotice(drive.key, L"TIPS_Trust_Copy_Failed");
        return;
    }
    host_.ShowPrompt(GetLangText(L"TIPS_Alert_Unlock_Fail"));
    // The typed text stays, selected, so that typing again replaces it.
    if (view_.CurrentPage() == kPageLocked) {
        view_.FocusAndSelectAll(L"login_edit");
    }
}

void PasswordPages::ShowTrustControls(unsigned page) {
    const std::string key = host_.ShownDriveKey();
    const bool trusted = trusted_ != nullptr && trusted_->IsTrusted(key);
    if (page == kPageLocked) {
        view_.ShowTrustOption(trusted_ != nullptr, trusted);
        view_.SetTrustNotice(key == noticeKey_ ? noticeText_ : std::wstring());
    } else if (page == kPageUnlocked) {
        view_.ShowForgetButton(trusted);
    }
}

void PasswordPages::OfferSealedUnlock() {
    if (trusted_ == nullptr || running_ || host_.ResetRunning() || entries() == nullptr) {
        return;
    }
    const DriveTarget drive = host_.SelectedDriveSnapshot();
    if (drive.empty() || drive.key == keptLockedKey_) {
        return;
    }
    auto secret = std::make_shared<PasswordField>();
    const trust::SealedCopy copy = trusted_->Load(drive.key, *secret);
    switch (copy.state) {
        case trust::SealedCopy::State::None:
            return;
        case trust::SealedCopy::State::Unreadable:
            // Not this account's, or damaged: it can never open the drive here.
            trust::CopyAfterSealedUnlockFailed(*trusted_, drive.key);
            view_.ShowTrustOption(true, false);
            ShowTrustNotice(drive.key, L"TIPS_Trust_Copy_Failed");
            return;
        case trust::SealedCopy::State::Opened:
            break;
    }
    if (trusted_->TypedUnlockDue(copy)) {
        secret->Clear();
        ShowTrustNotice(drive.key, L"TIPS_Trust_Monthly_Check");
        return;
    }
    (void)StartUnlock(drive, std::move(secret), UnlockSource::Sealed, false);
}

void PasswordPages::ShowTrustNotice(const std::string& key, const wchar_t* textKey) {
    noticeKey_ = key;
    noticeText_ = GetLangText(textKey);
    view_.SetTrustNotice(noticeText_);
}

void PasswordPages::ForgetShownDrive() {
    if (trusted_ != nullptr) {
        (void)trusted_->Forget(host_.ShownDriveKey());
    }
    view_.ShowForgetButton(false);
}

void PasswordPages::ForgetDrive(const std::string& key) {
    if (trusted_ != nullptr) {
        trust::CopyAfterPasswordGone(*trusted_, key);
    }
}

void PasswordPages::OnRemovePassword() {
    const sdk::EntryTable* entries = this->entries();
    const DriveTarget drive = host_.SelectedDriveSnapshot();
    auto ended = [this](bool removed) {
        if (removed) {
            // The same drive restarts, open now; the device-change handling shows its page and
            // enables the button.
            host_.DriveOpened();
            return;
        }
        host_.ShowPrompt(GetLangText(L"TIPS_Alert_Close_Password_Fail"));
        // The page stays usable: the removal may be tried again.
        view_.SetRemoveButtonEnabled(true);
    };
    const std::shared_ptr<const trust::TrustedPasswords> trusted = trusted_;
    const bool started = entries != nullptr && StartPasswordJob(
                                                   [entries, drive, trusted] {
                                                       const bool removed = RemoveDrivePassword(*entries, drive);
                                                       if (removed && trusted != nullptr) {
                                                           trust::CopyAfterPasswordGone(*trusted, drive.key);
                                                       }
                                                       return removed;
                                                   },
                                                   ended);
    if (!started) {
        view_.SetRemoveButtonEnabled(true);
    }
}

void PasswordPages::OnChangePassword() {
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
        host_.ShowPrompt(GetLangText(L"TIPS_Alert_Not_Same_Password"));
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
    const sdk::EntryTable* entries = this->entries();
    if (entries == nullptr) {
        host_.ShowPrompt(GetLangText(L"TIPS_Alert_Modif_Password_Fail"));
        return;
    }
    auto secrets = std::make_shared<PasswordChangeBlock>();
    secrets->current = block.current;
    secrets->replacement = block.replacement;
    block.current.Clear();
    block.replacement.Clear();
    const DriveTarget drive = host_.SelectedDriveSnapshot();
    const std::shared_ptr<const trust::TrustedPasswords> trusted = trusted_;
    (void)StartPasswordJob(
        [entries, drive, secrets, trusted] {
            const bool changed = ChangeDrivePassword(*entries, drive, *secrets);
            if (changed && trusted != nullptr) {
                trust::CopyAfterPasswordChanged(*trusted, drive.key, secrets->replacement);
            }
            secrets->current.Clear();
            secrets->replacement.Clear();
            return changed;
        },
        [this](bool changed) {
            if (!changed) {
                host_.ShowPrompt(GetLangText(L"TIPS_Alert_Modif_Password_Fail"));
                return;
            }
            view_.SetFieldText(L"modify_first_edit", L"");
            view_.SetFieldText(L"modify_sec_edit", L"");
            host_.ShowPage(kPageUnlocked);
            host_.RefreshCapacityView();
        });
}

void PasswordPages::FilterPasswordInput() {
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
