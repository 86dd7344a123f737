#include "client/pages/PasswordPages.h"

#include "client/operations/ActionPolicy.h"
#include "client/drives/DriveSession.h"
#include "client/operations/PasswordText.h"
#include "client/pages/OutcomeText.h"
#include "client/text/LanguageFile.h"
#include "client/ui/WorkerMessages.h"

#include <functional>
#include <memory>

namespace {

constexpr const wchar_t* kFilteredFields[] = {L"create_first_edit", L"create_sec_edit", L"modify_first_edit",
                                              L"modify_sec_edit", L"login_edit"};

}  // namespace

// Clicks that only change the page are answered here; the others go to a handler. A true result
// means that the button belongs to these pages, not that an operation started: a click refused
// because a job runs returns true as well.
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
        // Disabled before the job starts, so that the removal cannot be clicked twice.
        // OnRemovePassword must enable it again on each of its paths, whether a job started or
        // not.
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

// The message box is modal, so the focus is set after it closes; with the whole text selected,
// typing replaces it.
void PasswordPages::RefusePassword(const wchar_t* field) {
    host_.ShowPrompt(GetLangText(L"TIPS_Alert_Password_Unusable"));
    view_.FocusAndSelectAll(field);
}

void PasswordPages::OnCreatePassword() {
    SecretText first;
    SecretText second;
    view_.ReadSecret(L"create_first_edit", first);
    view_.ReadSecret(L"create_sec_edit", second);
    // Empty fields are caught before the comparison, since two empty texts would compare as equal.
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
    // The typed text is converted with the system's ANSI code page. A text that does not convert
    // is refused before any job starts.
    if (ConvertNewPassword(first, ::GetACP(), password) != PasswordConversion::Converted) {
        RefusePassword(L"create_first_edit");
        return;
    }
    if (operations_ == nullptr) {
        return;
    }
    // The job's callable is held in a std::function, which may be copied. Through the shared
    // pointer the copies refer to one password, so the single Clear after the operation wipes it
    // for all of them. The local copy is wiped at once.
    auto secret = std::make_shared<PasswordField>(password);
    password.Clear();
    const DriveTarget drive = host_.SelectedDriveSnapshot();
    const DriveOperations* operations = operations_;
    // Done: the chip restarted with the password in force, and the drive's locked page shows.
    (void)StartJob(
        [operations, drive, secret] {
            OperationOutcome outcome = operations->SetPassword(drive, *secret);
            secret->Clear();
            return outcome;
        },
        [this](const OperationOutcome& outcome) {
            // After these two results the typed passwords are removed from the page. After any
            // other, such as InUse, they stay for another try.
            if (outcome.result == OperationResult::Done || outcome.result == OperationResult::RestartFailed) {
                view_.SetFieldText(L"create_first_edit", L"");
                view_.SetFieldText(L"create_sec_edit", L"");
            }
            // Returns before ShowOtherOutcome, so the drives are not read again and the page stays
            // as it is.
            if (outcome.result == OperationResult::Failed) {
                // The fields keep their text, for another try.
                host_.ShowPrompt(GetLangText(L"TIPS_Alert_Set_Password_Fail"));
                return;
            }
            ShowOtherOutcome(DriveAction::SetPassword, outcome);
        });
}

// Call this on the window's thread. `call` runs inside the job and must not use the page or the
// view; `ended` may use both. A false result means that neither the job nor `ended` will run, so a
// caller that changed a control beforehand has to restore it.
bool PasswordPages::StartJob(std::function<OperationOutcome()> call,
                             std::function<void(const OperationOutcome&)> ended) {
    if (jobs_.Busy()) {
        return false;  // one job at a time: a click meanwhile asks nothing of the drive
    }
    // The running state ends before `ended` is called: that handler may open a modal message box,
    // and running() would otherwise stay true until the person closes it.
    auto finish = [this, ended](const OperationOutcome& outcome) {
        running_ = false;
        host_.JobsChanged();
        ended(outcome);
    };
    // The outcome for the second completion given to the runner. It passes through the same
    // `finish`, so running_ is reset on that path too.
    OperationOutcome failed;
    failed.error = ERROR_GEN_FAILURE;
    const bool started = jobs_.Start(
        [call, finish]() -> JobRunner::Completion {
            // The outcome is put on the heap because it outlives this callable: the completion
            // keeps it until `finish` has run on the window's thread.
            auto outcome = std::make_shared<const OperationOutcome>(call());
            return {WM_JOB_ENDED, [finish, outcome] { finish(*outcome); }};
        },
        {WM_JOB_ENDED, [finish, failed] { finish(failed); }});
    // Set only after a successful start. `finish` needs the window's thread, which is still
    // occupied here, so it cannot reset the flag before it is set.
    if (started) {
        running_ = true;
        host_.JobsChanged();
    }
    return started;
}

// The drives are read first, so that the page behind the modal message already matches the drive.
// An outcome without a text, such as Done, only updates the page.
void PasswordPages::ShowOtherOutcome(DriveAction action, const OperationOutcome& outcome) {
    // The drive as it now is, whatever the action made of it or found.
    host_.FollowDrives();
    const std::wstring text = OutcomeText(action, outcome);
    if (!text.empty()) {
        host_.ShowPrompt(text);
    }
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
    if (jobs_.Busy() || operations_ == nullptr) {
        return;  // one job at a time: a second click while one runs asks nothing of the drive
    }
    const DriveTarget drive = host_.SelectedDriveSnapshot();
    if (drive.empty()) {
        return;
    }
    // The job's own copy of the password, wiped when the job is done with it. The option on the
    // page is the owner's choice to keep the drive trusted.
    auto secret = std::make_shared<PasswordField>(password);
    password.Clear();
    const CopyChoice copy = AllowedStore() != nullptr && view_.TrustOptionChecked() ? CopyChoice::Keep : CopyChoice::Drop;
    const DriveOperations* operations = operations_;
    (void)StartJob(
        [operations, drive, secret, copy] {
            OperationOutcome outcome = operations->UnlockTyped(drive, *secret, copy);
            secret->Clear();
            return outcome;
        },
        [this, drive](const OperationOutcome& outcome) { OnUnlockEnded(drive, DriveAction::UnlockTyped, outcome); });
}

// Handles the end of both the typed and the sealed unlock; `source` tells them apart where the
// person should be told something different.
void PasswordPages::OnUnlockEnded(const DriveTarget& drive, DriveAction source, const OperationOutcome& outcome) {
    // If drive A's job ends while drive B is shown, A's result changes nothing on B's page and
    // brings up no message.
    if (drive.key != host_.ShownDriveKey()) {
        // The window shows another drive by now: its page stays; the window follows the
        // unlocked drive when it is shown again.
        return;
    }
    switch (outcome.result) {
        case OperationResult::Done:
            noticeKey_.clear();  // told and done
            noticeText_.clear();
            // The operation has already had the disks rescanned, so the capacity view finds the
            // volume.
            host_.ShowPage(kPageUnlocked);
            view_.SetFieldText(L"login_edit", L"");
            host_.RefreshCapacityView();
            // Nobody typed a password in this case, so the status line says why the drive is open.
            if (source == DriveAction::UnlockSealed) {
                view_.SetStatusLine(GetLangText(L"TIPS_Trust_Unlocked_Automatically"));
            }
            return;
        case OperationResult::WrongPassword:
            host_.ShowPrompt(OutcomeText(source, outcome));
            // The typed text stays, selected, so that typing again replaces it.
            if (view_.CurrentPage() == kPageLocked) {
                view_.FocusAndSelectAll(L"login_edit");
            }
            return;
        case OperationResult::SealedCopyRefused:
            // The copy is gone (the password was changed elsewhere): the owner types it, told why.
            ShowTrustNotice(drive.key, L"TIPS_Trust_Copy_Failed");
            // The option stays on offer but no longer shows the drive as trusted, so a new copy is
            // kept only if the owner chooses it again.
            view_.ShowTrustOption(true, false);
            return;
        case OperationResult::SealedCopyUnreadable:
            ShowTrustNotice(drive.key, L"TIPS_Trust_Copy_Kept");
            return;
        case OperationResult::TypedUnlockDue:
            ShowTrustNotice(drive.key, L"TIPS_Trust_Monthly_Check");
            return;
        case OperationResult::NoSealedCopy:
        case OperationResult::LockedHere:
            return;  // the page asks for the password, as for any locked drive
        default:
            // Only the automatic attempt stays silent here. A typed unlock that meets InUse goes
            // on to ShowOtherOutcome and gets its message.
            if (source == DriveAction::UnlockSealed && outcome.result == OperationResult::InUse) {
                return;  // another program acts on the drive; its announcement brings the page
            }
            ShowOtherOutcome(source, outcome);
            return;
    }
}

void PasswordPages::ShowTrustControls(unsigned page) {
    const std::string key = host_.ShownDriveKey();
    // The option is not offered at all while the organisation does not allow it.
    const trust::TrustedPasswords* store = AllowedStore();
    const bool trusted = store != nullptr && store->IsTrusted(key);
    if (page == kPageLocked) {
        view_.ShowTrustOption(store != nullptr, trusted);
        view_.SetTrustNotice(key == noticeKey_ ? noticeText_ : std::wstring());
    } else if (page == kPageUnlocked) {
        view_.ShowForgetButton(trusted);
    }
}

void PasswordPages::OfferSealedUnlock() {
    const trust::TrustedPasswords* store = AllowedStore();
    if (store == nullptr || operations_ == nullptr || jobs_.Busy()) {
        return;
    }
    const DriveTarget drive = host_.SelectedDriveSnapshot();
    // Without a copy there is nothing to try: no job for an untrusted drive.
    if (drive.empty() || !store->IsTrusted(drive.key)) {
        return;
    }
    const DriveOperations* operations = operations_;
    (void)StartJob([operations, drive] { return operations->UnlockSealed(drive); },
                   [this, drive](const OperationOutcome& outcome) {
                       OnUnlockEnded(drive, DriveAction::UnlockSealed, outcome);
                   });
}

// OnUnlockEnded calls this only after checking that the drive is the one shown, so the text can go
// to the view directly. The stored pair lets ShowTrustControls show it again later.
void PasswordPages::ShowTrustNotice(const std::string& key, const wchar_t* textKey) {
    noticeKey_ = key;
    noticeText_ = GetLangText(textKey);
    view_.SetTrustNotice(noticeText_);
}

void PasswordPages::ForgetShownDrive() {
    if (operations_ == nullptr) {
        return;
    }
    const DriveTarget drive = host_.SelectedDriveSnapshot();
    const DriveOperations* operations = operations_;
    // A running password job may write the copy again: the forget waits for the drive's gate.
    (void)StartJob([operations, drive] { return operations->Forget(drive); },
                   [this](const OperationOutcome& outcome) {
                       // A copy that was not there counts as success: either way none is left, and
                       // the button has nothing more to do.
                       if (outcome.result == OperationResult::Done || outcome.result == OperationResult::NoSealedCopy) {
                           view_.ShowForgetButton(false);
                           return;
                       }
                       ShowOtherOutcome(DriveAction::Forget, outcome);
                   });
}

void PasswordPages::OnRemovePassword() {
    const DriveTarget drive = host_.SelectedDriveSnapshot();
    const DriveOperations* operations = operations_;
    // With null operations the && stops before StartJob, and `started` is false just as when
    // another job runs.
    const bool started = operations != nullptr &&
                         StartJob([operations, drive] { return operations->RemovePassword(drive); },
                                  [this](const OperationOutcome& outcome) {
                                      // The page stays usable: the removal may be tried again.
                                      view_.SetRemoveButtonEnabled(true);
                                      if (outcome.result == OperationResult::Failed) {
                                          host_.ShowPrompt(GetLangText(L"TIPS_Alert_Close_Password_Fail"));
                                          return;
                                      }
                                      // Done: the same drive restarted, open now.
                                      ShowOtherOutcome(DriveAction::RemovePassword, outcome);
                                  });
    // No job means that no end handler will come to enable the button, so it is done here.
    if (!started) {
        view_.SetRemoveButtonEnabled(true);
    }
}

// Checks run from empty fields to matching texts to conversion, and the first that fails puts the
// focus on the field to correct. Nothing is asked of the drive until all have passed.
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
    // The two passwords follow different rules: the current one is taken as typed, the replacement
    // must pass as a new password.
    if (ConvertPassword(current, ::GetACP(), PasswordRule::AsTyped, block.current) != PasswordConversion::Converted) {
        RefusePassword(L"modify_Old_edit");
        return;
    }
    // The two texts are equal by now, so converting the repetition gives the replacement; a
    // refusal points to the first field.
    if (ConvertNewPassword(repetition, ::GetACP(), block.replacement) != PasswordConversion::Converted) {
        RefusePassword(L"modify_first_edit");
        return;
    }
    if (operations_ == nullptr) {
        host_.ShowPrompt(GetLangText(L"TIPS_Alert_Modif_Password_Fail"));
        return;
    }
    // The job gets its own block, and the local one is wiped before the job starts.
    auto secrets = std::make_shared<PasswordChangeBlock>();
    secrets->current = block.current;
    secrets->replacement = block.replacement;
    block.current.Clear();
    block.replacement.Clear();
    const DriveTarget drive = host_.SelectedDriveSnapshot();
    const DriveOperations* operations = operations_;
    (void)StartJob(
        [operations, drive, secrets] {
            OperationOutcome outcome = operations->ChangePassword(drive, *secrets);
            secrets->current.Clear();
            secrets->replacement.Clear();
            return outcome;
        },
        [this](const OperationOutcome& outcome) {
            switch (outcome.result) {
                // Goes straight to the unlocked page, without the new reading of the drives that
                // ShowOtherOutcome does.
                case OperationResult::Done:
                    view_.SetFieldText(L"modify_first_edit", L"");
                    view_.SetFieldText(L"modify_sec_edit", L"");
                    host_.ShowPage(kPageUnlocked);
                    host_.RefreshCapacityView();
                    return;
                // Both results give the same message, and the page and its fields stay as they are
                // for another try.
                case OperationResult::WrongPassword:
                case OperationResult::Failed:
                    host_.ShowPrompt(GetLangText(L"TIPS_Alert_Modif_Password_Fail"));
                    return;
                default:
                    ShowOtherOutcome(DriveAction::ChangePassword, outcome);
                    return;
            }
        });
}

// Filtering while typing does not replace the conversion in the handlers, which may still refuse a
// text that passed here.
void PasswordPages::FilterPasswordInput() {
    for (const wchar_t* field : kFilteredFields) {
        view_.SetFieldMaxChar(field, kPasswordMaxCharacters);
        SecretText text;
        view_.ReadSecret(field, text);
        // A text the filter left alone is not written back, so the caret stays where the person is
        // typing.
        if (!text.empty() && FilterPasswordText(text)) {
            // Setting the text puts the caret at its end.
            view_.SetFieldText(field, text.c_str());
        }
    }
}

const trust::TrustedPasswords* PasswordPages::AllowedStore() const {
    return StoreAllowedBy(ReadOrganisationPolicies(), trusted_);
}
