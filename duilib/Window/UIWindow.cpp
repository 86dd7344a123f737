/*
 * Ties a Win32 window to a C++ object. Create registers the window class if needed and passes the
 * object as creation parameter; WindowProc stores it in the window's user data at WM_NCCREATE and
 * from then on hands messages to the virtual HandleMessage. At WM_NCDESTROY the link is cut, hwnd_
 * becomes null and OnFinalMessage runs last.
 */
#include "duilib/Window/UIWindow.h"

#include "duilib/Core/UIManager.h"

#include <exception>

namespace DuiLib {

CWindowWnd::~CWindowWnd() {
    // DestroyWindow works only on the thread that created the window, so the object has to be
    // deleted on that thread.
    if (hwnd_ != nullptr && ::IsWindow(hwnd_)) {
        // The object goes first: no message may reach it while the window is destroyed.
        ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        ::DestroyWindow(hwnd_);
    }
    hwnd_ = nullptr;
}

HWND CWindowWnd::GetHWND() const { return hwnd_; }
CWindowWnd::operator HWND() const { return hwnd_; }

// Without CS_DBLCLKS the window would receive no double-click messages.
UINT CWindowWnd::GetClassStyle() const { return CS_DBLCLKS; }

bool CWindowWnd::RegisterWindowClass() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    HINSTANCE instance = CPaintManagerUI::GetInstance();
    // Window objects with the same class name share one registration, so the class style of the
    // first one holds for all of them.
    if (::GetClassInfoExW(instance, GetWindowClassName(), &wc)) {
        return true;
    }
    wc = {};
    wc.cbSize = sizeof(wc);
    wc.style = GetClassStyle();
    wc.lpfnWndProc = &CWindowWnd::WindowProc;
    wc.hInstance = instance;
    wc.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    // Without a brush the default handling of WM_ERASEBKGND erases nothing, so painting has to
    // cover the client area.
    wc.hbrBackground = nullptr;
    wc.lpszClassName = GetWindowClassName();
    // The class may have been registered between the query above and this call; that counts as
    // success.
    return ::RegisterClassExW(&wc) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HWND CWindowWnd::Create(HWND parent, LPCWSTR name, DWORD style, DWORD exStyle, int x, int y, int cx, int cy, HMENU menu) {
    if (!RegisterWindowClass()) {
        return nullptr;
    }
    // The last argument comes back in WindowProc as lpCreateParams. hwnd_ is set there, before
    // this call returns, so handlers that run during creation can use it.
    return ::CreateWindowExW(exStyle, GetWindowClassName(), name, style, x, y, cx, cy, parent, menu,
                             CPaintManagerUI::GetInstance(), this);
}

void CWindowWnd::CenterWindow() {
    if (hwnd_ == nullptr) {
        return;
    }
    RECT window{};
    ::GetWindowRect(hwnd_, &window);
    RECT area{};
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    HWND owner = ::GetWindow(hwnd_, GW_OWNER);
    // A hidden or minimized owner gives no useful place to center on; the work area of the nearest
    // monitor is used then.
    if (owner != nullptr && ::IsWindowVisible(owner) && !::IsIconic(owner)) {
        ::GetWindowRect(owner, &area);
    } else if (::GetMonitorInfoW(::MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &info)) {
        area = info.rcWork;
    } else {
        ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    }
    int width = window.right - window.left;
    int height = window.bottom - window.top;
    // A window 800 wide in an area from 0 to 1920 gets x = 560. One larger than the area would
    // start outside it, so x and y are then held at its left and top edges.
    int x = area.left + ((area.right - area.left) - width) / 2;
    int y = area.top + ((area.bottom - area.top) - height) / 2;
    if (x < area.left) x = area.left;
    if (y < area.top) y = area.top;
    ::SetWindowPos(hwnd_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWindowWnd::SetIcon(UINT resourceId) {
    if (hwnd_ == nullptr) {
        return;
    }
    HINSTANCE instance = CPaintManagerUI::GetInstance();
    auto load = [&](int cx, int cy) {
        return static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(resourceId), IMAGE_ICON, cx, cy, 0));
    };
    // The window keeps using the icons: they are released with this object, after the window.
    base::UniqueIcon big(load(::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON)));
    base::UniqueIcon small(load(::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON)));
    if (big) {
        ::SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big.get()));
        // Assigned after WM_SETICON, so the window already uses the new icon when the former one
        // is let go.
        bigIcon_ = std::move(big);
    }
    if (small) {
        ::SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small.get()));
        smallIcon_ = std::move(small);
    }
}

void CWindowWnd::ShowWindow(bool show, bool takeFocus) {
    if (hwnd_ != nullptr) {
        ::ShowWindow(hwnd_, show ? (takeFocus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE) : SW_HIDE);
    }
}

// Posts WM_CLOSE instead of sending it, so the call returns before the window closes and a handler
// can use it on its own window. The value of ret travels in wParam.
void CWindowWnd::Close(UINT ret) {
    if (hwnd_ != nullptr) {
        ::PostMessageW(hwnd_, WM_CLOSE, static_cast<WPARAM>(ret), 0);
    }
}

LRESULT CWindowWnd::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    return ::SendMessageW(hwnd_, msg, wParam, lParam);
}

LRESULT CWindowWnd::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    // The result is the success flag of PostMessageW, not a handler's answer.
    return ::PostMessageW(hwnd_, msg, wParam, lParam);
}

void CWindowWnd::OnFinalMessage(HWND /*hWnd*/) {}

LRESULT CWindowWnd::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    return ::DefWindowProcW(hwnd_, msg, wParam, lParam);
}

LRESULT CALLBACK CWindowWnd::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    CWindowWnd* self = nullptr;
    if (msg == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        self = static_cast<CWindowWnd*>(create->lpCreateParams);
        if (self != nullptr) {
            self->hwnd_ = hwnd;
            ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        }
    } else {
        self = reinterpret_cast<CWindowWnd*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    }
    // Some messages, such as WM_GETMINMAXINFO, can arrive before WM_NCCREATE and find no object
    // yet.
    if (self == nullptr) {
        return ::DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    // No exception may cross into the system's dispatcher.
    try {
        if (msg == WM_NCDESTROY) {
            // The handler still sees a valid hwnd_. Its result is kept in a local, because self
            // may no longer exist after OnFinalMessage.
            LRESULT result = self->HandleMessage(msg, wParam, lParam);
            ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            self->hwnd_ = nullptr;
            self->OnFinalMessage(hwnd);  // may delete the object
            return result;
        }
        return self->HandleMessage(msg, wParam, lParam);
    } catch (...) {
        ::OutputDebugStringW(L"DuiLib: an exception escaped a window handler\n");
        if (msg == WM_NCCREATE) {
            // FALSE makes CreateWindowExW give up and return null.
            return FALSE;
        }
        if (msg == WM_CREATE) {
            return -1;  // creation fails; the caller sees no window
        }
        std::terminate();
    }
}

}  // namespace DuiLib
