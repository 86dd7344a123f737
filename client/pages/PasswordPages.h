#pragma once
// The password pages: set (page 2), change (page 3), remove (page 7) and unlock (page 5), from the
// click to the result, and the filter that keeps the password fields to the characters a password
// may hold. Each operation runs as a job with its own copy of the drive and of the password; one
// password job runs at a time, and none while a reset runs.

#include "client/operations/DriveOperations.h"
#include "client/pages/PageHost.h"
#include "client/trust/TrustedPasswords.h"
#include "client/ui/JobRunner.h"
#include "client/ui/PageView.h"
#include "duilib/UIlib.h"

#include <functional>
#include <memory>
#include <string>

class PasswordPages {
public:
    // `operations` may be null (no SDK): nothing is asked of a drive then.
    PasswordPages(PageHost& host, PageView& view, JobRunner& jobs, const DriveOperations* operations)
        : host_(host), view_(view), jobs_(jobs), operations_(operations) {}

    // A click on one of the pages' buttons; false when the button is none of theirs.
    [[nodiscard]] bool HandleClick(const DuiLib::CDuiString& name);

    void OnCreatePassword();
    void OnUnlock();
    void OnRemovePassword();
    void OnChangePassword();
    // After any text change: each password field keeps only what a password may hold.
    void FilterPasswordInput();

    // ---- Drives trusted on this computer ------------------------------------------------------------
    // The store of sealed passwords, to show whether a drive is trusted; null (the default) when
    // the feature is not offered, as when the client runs as another account than the session's
    // (see client/trust/SessionAccount.h). The operations use the same store.
    void SetTrustedPasswords(const trust::TrustedPasswords* store) { trusted_ = store; }
    // The unlock page (5) or the open drive's page (4) was shown for the selected drive: its
    // option, notice and "forget" button follow whether the drive is trusted here.
    void ShowTrustControls(unsigned page);
    // The locked drive's page is shown: with a sealed copy the drive is unlocked at once, as a
    // job like a typed unlock. What the operation found instead (the copy refused and deleted,
    // kept but unusable now, the monthly typed unlock) the page says as a notice; a drive its
    // owner locked here stays locked.
    void OfferSealedUnlock();

    // A password job runs, from the click until its result was handled.
    [[nodiscard]] bool running() const noexcept { return running_; }

private:
    // A password that cannot reach the drive as typed: the message, and the field to correct.
    void RefusePassword(const wchar_t* field);
    // Runs an operation as a job, unless a job runs already (false then); `ended` gets its
    // outcome on the window's thread.
    bool StartJob(std::function<OperationOutcome()> call, std::function<void(const OperationOutcome&)> ended);
    // Whatever else an outcome says: the message, and the drive shown as it now is.
    void ShowOtherOutcome(DriveAction action, const OperationOutcome& outcome);
    void OnUnlockEnded(const DriveTarget& drive, DriveAction source, const OperationOutcome& outcome);
    void ForgetShownDrive();
    // The unlock page's notice for one drive: it stays while that drive's page is shown again.
    void ShowTrustNotice(const std::string& key, const wchar_t* textKey);
    // The store as the organisation's policies leave it now: none while they do not allow kept
    // passwords (the account's copies are deleted then).
    [[nodiscard]] const trust::TrustedPasswords* AllowedStore() const;

    PageHost& host_;
    PageView& view_;
    JobRunner& jobs_;
    const DriveOperations* operations_;
    const trust::TrustedPasswords* trusted_ = nullptr;
    std::string noticeKey_;
    std::wstring noticeText_;
    bool running_ = false;
};
