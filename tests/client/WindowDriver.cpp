#include "WindowDriver.h"

#include "client/text/LanguageFile.h"

using namespace DuiLib;

void PrepareToolkit() {
    static bool prepared = false;
    if (prepared) {
        return;
    }
    prepared = true;
    CPaintManagerUI::SetInstance(::GetModuleHandleW(nullptr));
    CPaintManagerUI::SetResourceType(1);
    CDuiString path = CPaintManagerUI::GetInstancePath() + L"skin\\";
    CPaintManagerUI::SetResourcePath(path);
    (void)CResourceManager::GetInstance().LoadResource(L"res.xml", nullptr);
}

bool PumpMessages() {
    bool quit = false;
    MSG message{};
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            quit = true;
            continue;
        }
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return quit;
}

bool WindowDriver::Open(CMainWnd* window) {
    PrepareToolkit();
    window_ = window != nullptr ? window : new CMainWnd();
    handle_ = window_->Create(nullptr, GetLangText(L"AppName").c_str(), 0x96C80000, 0, 0, 0, 900, 600, nullptr);
    if (handle_ == nullptr) {
        window_ = nullptr;
        return false;
    }
    window_->CenterWindow();
    PumpMessages();
    window_->GetPaintManager().UpdateLayout();
    return true;
}

void WindowDriver::Close() {
    if (handle_ != nullptr && ::IsWindow(handle_)) {
        ::DestroyWindow(handle_);
    }
    handle_ = nullptr;
    window_ = nullptr;
    PumpMessages();
}

CControlUI* WindowDriver::Find(const wchar_t* name) const {
    return window_ != nullptr ? window_->GetPaintManager().FindControl(name) : nullptr;
}

int WindowDriver::Page() const {
    return window_ != nullptr && window_->tabMain != nullptr ? window_->tabMain->GetCurSel() : -1;
}

std::wstring WindowDriver::Text(const wchar_t* name) const {
    CControlUI* control = Find(name);
    return control != nullptr ? control->GetText().str() : L"<missing>";
}

std::wstring WindowDriver::ToolTip(const wchar_t* name) const {
    CControlUI* control = Find(name);
    return control != nullptr ? control->GetToolTip().str() : L"<missing>";
}

std::wstring WindowDriver::Tip(const wchar_t* name) const {
    auto* edit = dynamic_cast<CEditUI*>(Find(name));
    return edit != nullptr ? edit->GetTipValue().str() : L"<missing>";
}

int WindowDriver::SliderValue(const wchar_t* name) const {
    auto* slider = dynamic_cast<CSliderUI*>(Find(name));
    return slider != nullptr ? slider->GetValue() : -1;
}

int WindowDriver::RowCount() const {
    return window_ != nullptr && window_->contactList != nullptr ? window_->contactList->GetCount() : -1;
}

bool WindowDriver::Click(CControlUI* control) {
    if (control == nullptr || window_ == nullptr) {
        return false;
    }
    window_->GetPaintManager().UpdateLayout();
    RECT position = control->GetPos();
    if (position.right <= position.left || position.bottom <= position.top) {
        return false;
    }
    LPARAM point = MAKELPARAM((position.left + position.right) / 2, (position.top + position.bottom) / 2);
    ::SendMessageW(handle_, WM_MOUSEMOVE, 0, point);
    ::SendMessageW(handle_, WM_LBUTTONDOWN, MK_LBUTTON, point);
    ::SendMessageW(handle_, WM_LBUTTONUP, 0, point);
    PumpMessages();
    return true;
}
