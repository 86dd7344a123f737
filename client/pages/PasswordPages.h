#pragma once
// The password pages: set (page 2), change (page 3), remove (page 7) and unlock (page 5), from the
// click to the result, and the filter that keeps the password fields to the characters a password
// may hold. Each operation runs as a job with its own copy of the drive and of the password; one
// password job runs at a time, and none while a reset runs.

#include "client/drives/DriveTarget.h"
#include "client/trust/TrustedPasswords.h"
#include "client/ui/JobRunner.h"
#include "client/ui/PageView.h"
#include "common/DriveManager.h"
#include "duilib/UIlib.h"

#include <functional>
#include <memory>
#include <string>

// What the pages ask of the window they are shown in.
class PasswordPagesHost {
public:
    // A copy of the shown drive's path and identity; empty when none is selected.
    [[nodiscard]] virtual DriveTarget SelectedDriveSnapshot() const = 0;
    // The identity key of the drive the window shows now.
    [[nodiscard]] virtual std::string ShownDriveKey() const = 0;
    // A reset runs: no password job starts, and a late unlock result leaves its page alone.
    [[nodiscard]] virtual bool ResetRunning() const = 0;
    virtual void ShowPage(unsigned page) = 0;
    virtual void RefreshCapacityView() = 0;
    virtual int ShowPrompt(const std::wstring& text) = 0;
    // The shown drive is open now (its password was removed).
    virtual void DriveOpened() = 0;
    // A job started or ended: the controls that act on the drive follow.
    virtual void JobsChanged() = 0;

protected:
    ~PasswordPagesHost() = default;
};

class PasswordPages {
public:
    // `manager` may be null (no SDK): nothing is asked of a drive then.
    PasswordPages(PasswordPagesHost& host, PageView& view, JobRunner& jobs, const DriveManager* manager)
        : host_(host), view_(view), jobs_(jobs), manager_(manager) {}

    // A click on one of the pages' buttons; false when the button is none of theirs.
    [[nodiscard]] bool HandleClick(const DuiLib::CDuiString& name);

    void OnCreatePassword();
    void OnUnlock();
    void OnRemovePassword();
    void OnChangePassword();
    // After any text change: each password field keeps only what a password may hold.
    void FilterPasswordInput();

    // ---- Drives trusted on this computer ------------------------------------------------------------
    // The store of sealed passwords; null (the default) when the feature is not offered, as when
    // the client runs as another account than the session's (see client/trust/SessionAccount.h).
    void SetTrustedPasswords(std::shared_ptr<const trust::TrustedPasswords> store) { trusted_ = std::move(store); }
    // The unlock page (5) or the open drive's page (4) was shown for the selected drive: its
    // option, notice and "forget" button follow whether the drive is trusted here.
    void ShowTrustControls(unsigned page);
    // The locked drive's page is shown: with a sealed copy the drive is unlocked at once, as a
    // job like a typed unlock; a copy that cannot be opened is deleted and the page says so;
    // every 30 days the page asks for the password instead, and says why.
    void OfferSealedUnlock();
    // The drive's password is gone (erased by a reset): its copy goes too.
    void ForgetDrive(const std::string& key);
    // The person locked this drive: its sealed copy does not open it again until the password
    // is typed on its page.
    void KeepLocked(const std::string& key) { keptLockedKey_ = key; }

    // A password job runs, from the click until its result was handled.
    [[nodiscard]] bool running() const noexcept { return running_; }

private:
    // A password that cannot reach the drive as typed: the message, and the field to correct.
    void RefusePassword(const wchar_t* field);
    // Runs a password call as a job, unless a job runs on the drive already (false then);
    // `ended` gets the call's answer on the window's thread.
    bool StartPasswordJob(std::function<bool()> call, std::function<void(bool)> ended);
    // Where an unlock's password came from: typed into the page, or this computer's sealed copy.
    enum class UnlockSource { Typed, Sealed };
    // Starts the unlock job; `remember` (typed only): seal the password when it unlocks, else
    // drop any copy. False when no job started.
    bool StartUnlock(const DriveTarget& drive, std::shared_ptr<PasswordField> secret, UnlockSource source,
                     bool remember);
    void OnUnlockEnded(const DriveTarget& drive, bool unlocked, UnlockSource source);
    void ForgetShownDrive();
    // The unlock page's notice for one drive: it stays while that drive's page is shown again.
    void ShowTrustNotice(const std::string& key, const wchar_t* textKey);
    [[nodiscard]] const sdk::EntryTable* entries() const noexcept {
        return manager_ != nullptr ? manager_->entries() : nullptr;
    }

    PasswordPagesHost& host_;
    PageView& view_;
    JobRunner& jobs_;
    const DriveManager* manager_;
    std::shared_ptr<const trust::TrustedPasswords> trusted_;
    std::string noticeKey_;
    std::wstring noticeText_;
    std::string keptLockedKey_;
    bool running_ = false;
};
