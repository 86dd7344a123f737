// What the window does with the results the unlock and reset workers post to it.

#include "client/text/LanguageFile.h"
#include "client/window/MainWnd.h"

void CMainWnd::OnLoginSucceeded() {
    ShowPage(kPageUnlocked);
    view_.SetFieldText(L"login_edit", L"");
    if (driveManager_ != nullptr) {
        (void)driveManager_->RescanVolumes();  // the volume shows up by itself if the tool is missing
    }
    RefreshCapacityView();
}

void CMainWnd::OnLoginFailed() {
    ShowPrompt(GetLangText(L"TIPS_Alert_Unlock_Fail"));
    // The typed text stays, selected, so that typing again replaces it.
    if (view_.CurrentPage() == kPageLocked) {
        view_.FocusAndSelectAll(L"login_edit");
    }
}

// The reset job reports here; its steps come with the reset work.
void CMainWnd::OnResetDone() {}
void CMainWnd::OnResetFailed() {}
