/*
 * Drives a main window from a test with the input a user would give: messages sent straight to the
 * window or to an edit's native field, each step followed by pumping the queue so that its effects
 * are in place before the next read. Open must succeed first, since every lookup by name goes
 * through the window's paint manager. Without a window or a fitting control, the readers return a
 * marker value and the input methods that take a control or field return false. Focus is read per
 * thread, so calls belong on the thread that owns the window.
 */
#include "WindowDriver.h"

#include "ServiceStandIn.h"
#include "client/text/LanguageFile.h"

#include <cstring>

using namespace DuiLib;

// The toolkit's settings are process-wide, so only the first Open makes them; later windows reuse
// them.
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

// A null `window` means a plain CMainWnd. After a failed creation window_ is null again, so
// lookups find nothing.
bool WindowDriver::Open(CMainWnd* window) {
    PrepareToolkit();
    if (!keepServiceCheck_) {
        EnsureServiceStandIn();  // the service "runs": the window's check asks nothing
    }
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
    // The window may already be gone, closed by the test itself, so the handle is checked first. A
    // second Close only pumps messages.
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
    // The cast of a null pointer is null too, so one check covers no window, no such control and a
    // control of another type.
    auto* tab = dynamic_cast<CTabLayoutUI*>(Find(L"TabMain"));
    return tab != nullptr ? tab->GetCurSel() : -1;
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
    auto* list = dynamic_cast<CListUI*>(Find(L"ContactList"));
    // 0 is an empty list, -1 a missing one.
    return list != nullptr ? list->GetCount() : -1;
}

// True means that the messages were sent, not that the control reacted.
bool WindowDriver::Click(CControlUI* control) {
    if (control == nullptr || window_ == nullptr) {
        return false;
    }
    window_->GetPaintManager().UpdateLayout();
    RECT position = control->GetPos();
    // A control without an area has no point to hit.
    if (position.right <= position.left || position.bottom <= position.top) {
        return false;
    }
    // The middle of the control: left 10, right 110, top 20, bottom 50 gives (60, 35).
    LPARAM point = MAKELPARAM((position.left + position.right) / 2, (position.top + position.bottom) / 2);
    ::SendMessageW(handle_, WM_MOUSEMOVE, 0, point);
    ::SendMessageW(handle_, WM_LBUTTONDOWN, MK_LBUTTON, point);
    ::SendMessageW(handle_, WM_LBUTTONUP, 0, point);
    PumpMessages();
    return true;
}

HWND WindowDriver::NativeField(const wchar_t* name) const {
    auto* edit = dynamic_cast<CEditUI*>(Find(name));
    return edit != nullptr ? edit->GetNativeWindow() : nullptr;
}

// Characters go in at the caret or over the selection; text already in the field is not cleared
// first.
bool WindowDriver::Type(const wchar_t* field, const std::wstring& text) {
    auto* edit = dynamic_cast<CEditUI*>(Find(field));
    if (edit == nullptr) {
        return false;
    }
    edit->SetFocus();
    PumpMessages();
    HWND native = edit->GetNativeWindow();
    if (native == nullptr || ::GetFocus() != native) {
        return false;
    }
    for (wchar_t character : text) {
        ::SendMessageW(native, WM_CHAR, character, 1);
        PumpMessages();
    }
    return true;
}

// Replaces whatever the clipboard held. The native field must exist before the call, whereas Type
// looks for it only after setting the focus.
bool WindowDriver::Paste(const wchar_t* field, const std::wstring& text) {
    auto* edit = dynamic_cast<CEditUI*>(Find(field));
    if (edit == nullptr || edit->GetNativeWindow() == nullptr) {
        return false;
    }
    edit->SetFocus();
    PumpMessages();
    if (!::OpenClipboard(handle_)) {
        return false;
    }
    ::EmptyClipboard();
    // Includes the terminating null that CF_UNICODETEXT requires: "abc" takes 8 bytes.
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes);
    bool placed = false;
    if (memory != nullptr) {
        if (void* target = ::GlobalLock(memory)) {
            std::memcpy(target, text.c_str(), bytes);
            ::GlobalUnlock(memory);
            // Once this succeeds the system owns the memory, so it is freed below only on failure.
            placed = ::SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
        }
        if (!placed) {
            ::GlobalFree(memory);
        }
    }
    ::CloseClipboard();
    if (!placed) {
        return false;
    }
    ::SendMessageW(edit->GetNativeWindow(), WM_PASTE, 0, 0);
    PumpMessages();
    return true;
}

void WindowDriver::PressEnter() {
    HWND focused = ::GetFocus();
    if (focused != nullptr) {
        ::SendMessageW(focused, WM_KEYDOWN, VK_RETURN, 0);
        ::SendMessageW(focused, WM_KEYUP, VK_RETURN, 0xC0000001);
    }
    PumpMessages();
}

bool WindowDriver::HasFocus(const wchar_t* field) const {
    HWND native = NativeField(field);
    return native != nullptr && ::GetFocus() == native;
}

// With "abc123" fully selected this is {0, 6}; equal numbers are a bare caret. A missing field
// gives {0, 0}, the same as a caret at the start.
std::pair<DWORD, DWORD> WindowDriver::Selection(const wchar_t* field) const {
    DWORD start = 0;
    DWORD end = 0;
    if (HWND native = NativeField(field)) {
        ::SendMessageW(native, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    }
    return {start, end};
}
