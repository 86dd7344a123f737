#include "client/pages/AutoLockOption.h"

#include "client/text/LanguageFile.h"

bool AutoLockOption::HandleClick(const DuiLib::CDuiString& name) {
    if (name != kOption) {
        return false;
    }
    if (settings_ == nullptr) {
        return true;
    }
    // The box has turned over already; a write that fails puts it back to what is stored.
    if (settings_->SetLockWithComputer(view_.AutoLockOptionChecked()) != ERROR_SUCCESS) {
        view_.ShowAutoLockOption(true, settings_->LockWithComputer());
        host_.ShowPrompt(GetLangText(L"TIPS_AutoLock_Not_Saved"));
    }
    return true;
}

void AutoLockOption::PageShown(unsigned page) {
    if (page == kPageUnlocked) {
        view_.ShowAutoLockOption(settings_ != nullptr, settings_ != nullptr && settings_->LockWithComputer());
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
