/*
 * Tells or asks the user something in a modal box, whose own message loop lets the window's other
 * handlers run until it is answered.
 */
#include "client/text/LanguageFile.h"
#include "client/window/MainWnd.h"

int CMainWnd::ShowPrompt(const std::wstring& text) {
    std::wstring caption = GetLangText(L"MessageBoxPrompts");
    return ::MessageBoxW(GetHWND(), text.c_str(), caption.c_str(), MB_OK);
}

int CMainWnd::ShowQuestion(const std::wstring& text) {
    std::wstring caption = GetLangText(L"MessageBoxPrompts");
    return ::MessageBoxW(GetHWND(), text.c_str(), caption.c_str(), MB_YESNO | MB_ICONQUESTION);
}
