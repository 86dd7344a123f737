#include "client/pages/AutoLockOption.h"

#include "client/text/LanguageFile.h"
#include "common/OrganisationPolicies.h"

#include <optional>

bool AutoLockOption::HandleClick(const DuiLib::CDuiString& name) {
    if (name != kOption) {
        return false;
    }
    if (settings_ == nullptr) {
        return true;
    }
    // An unavailable box takes no click; should one come all the same, the policy stands and the
    // setting is not written.
    if (const std::optional<bool> forced = ReadOrganisationPolicies().lockWithComputer) {
        ShowOption(forced);
        return true;
    }
    // The box has turned over already; a write that fails puts it back to what is stored.
    if (settings_->SetLockWithComputer(view_.AutoLockOptionChecked()) != ERROR_SUCCESS) {
        view_.ShowAutoLockOption(true, settings_->LockWithComputer());
        host_.ShowPrompt(GetLangText(L"TIPS_AutoLock_Not_Saved"));
    }
    return true;
}

void AutoLockOption::ShowOption(std::optional<bool> forcedByPolicy) {
    const bool shown = settings_ != nullptr;
    const bool setting = shown && settings_->LockWithComputer();
    view_.ShowAutoLockOption(shown, shown && auto_lock::AutoLockWanted(setting, forcedByPolicy));
    view_.SetByOrganisation(kOption, forcedByPolicy.has_value());
}

void AutoLockOption::PageShown(unsigned page) {
    if (page == kPageUnlocked) {
        ShowOption(ReadOrganisationPolicies().lockWithComputer);
    }
    const bool tellsNotes = page == kPageUnlocked || page == kPageLocked;
    const std::string key = host_.ShownDriveKey();
    if (tellsNotes && settings_ != nullptr && !key.empty() && settings_->StayedOpen(key)) {
        noteKey_ = key;
        notePage_ = page;
        // A note that cannot be deleted is told again next time: better twice than not at all.
        (void)settings_->ForgetStayedOpen(key);
    } else if (key != noteKey_ || page != notePage_) {
        noteKey_.clear();  // told, and the person has moved on
    }
    view_.SetStayedOpenNotice(page, noteKey_.empty() ? std::wstring() : GetLangText(L"TIPS_AutoLock_Stayed_Open"));
}
