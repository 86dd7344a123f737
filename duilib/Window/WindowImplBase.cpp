/*
 * Runs a window whose frame and caption are drawn by its skin. WM_CREATE builds the control tree
 * from the skin file, attaches it to the paint manager m_pm and sizes the window. Other messages
 * pass through the handlers here, then HandleCustomMessage, then m_pm, and end in DefWindowProcW
 * unless one of these takes them. Sizes read from m_pm are unscaled and go through m_pm.Scale
 * before they meet window coordinates.
 */
#include "duilib/Window/WindowImplBase.h"

#include "duilib/Core/UIControl.h"
#include "duilib/Core/UIDlgBuilder.h"

#include <windowsx.h>

namespace DuiLib {

WindowImplBase::WindowImplBase() = default;
WindowImplBase::~WindowImplBase() = default;

void WindowImplBase::Notify(TNotifyUI& msg) {
    if (msg.sType == kNotifyClick && msg.pSender != nullptr) {
        CDuiString name = msg.pSender->GetName();
        if (name == L"closebtn") {
            // Close only posts a message, so the window and the clicked control still exist while
            // this notification returns.
            Close(IDCLOSE);
        } else if (name == L"minbtn") {
            ::ShowWindow(hwnd_, SW_MINIMIZE);
        }
    }
}

CControlUI* WindowImplBase::CreateControl(LPCWSTR /*className*/) { return nullptr; }

void WindowImplBase::Init() {}

LRESULT WindowImplBase::HandleCustomMessage(UINT, WPARAM, LPARAM, BOOL&) { return 0; }

void WindowImplBase::OnFinalMessage(HWND /*hWnd*/) {
    // Undoes the AddNotifier of OnCreate. An override that skips this leaves the notifier
    // registered.
    m_pm.RemoveNotifier(this);
}

LRESULT WindowImplBase::OnCreate(UINT, WPARAM, LPARAM, BOOL& handled) {
    handled = TRUE;
    // The skin draws the caption: without WS_CAPTION no system title bar appears on activation.
    LONG_PTR style = ::GetWindowLongPtrW(hwnd_, GWL_STYLE);
    ::SetWindowLongPtrW(hwnd_, GWL_STYLE, (style & ~static_cast<LONG_PTR>(WS_CAPTION)) | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    m_pm.Init(hwnd_);
    m_pm.AddNotifier(this);
    CDialogBuilder builder;
    CControlUI* root = builder.Create(GetSkinFile(), nullptr, this, &m_pm);
    if (root == nullptr) {
        return -1;  // without a skin there is no window
    }
    if (!m_pm.AttachDialog(root)) {
        // Returning -1 from WM_CREATE destroys the window and makes Create return null.
        return -1;
    }
    SIZE size = m_pm.GetInitSize();
    // Unless both sides are positive, the window keeps the size given to Create.
    if (size.cx > 0 && size.cy > 0) {
        ::SetWindowPos(hwnd_, nullptr, 0, 0, m_pm.Scale(size.cx), m_pm.Scale(size.cy),
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // The layout is brought up to date before Init, so an override finds it computed for the
    // initial size.
    m_pm.UpdateLayout();
    Init();
    return 0;
}

LRESULT WindowImplBase::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL& handled) {
    handled = TRUE;
    // These macros keep the sign. Coordinates are negative on monitors left of or above the
    // primary one, and LOWORD would turn -10 into 65526.
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ::ScreenToClient(hwnd_, &pt);
    RECT client{};
    ::GetClientRect(hwnd_, &client);
    RECT caption = m_pm.GetCaptionRect();
    // The caption's left, top and right are insets from the client edges, while bottom is measured
    // down from the top. At scale 1 and a client width of 800, {0, 0, 100, 30} covers x from 0 to
    // 700 and y from 0 to 30.
    RECT area = {client.left + m_pm.Scale(caption.left), client.top + m_pm.Scale(caption.top),
                 client.right - m_pm.Scale(caption.right), client.top + m_pm.Scale(caption.bottom)};
    if (caption.bottom > 0 && ::PtInRect(&area, pt)) {
        m_pm.UpdateLayout();
        CControlUI* control = m_pm.FindControl(pt);
        // An interactive control in the caption keeps its clicks; anywhere else there the system
        // drags the window.
        if (control == nullptr || !control->IsInteractive()) {
            return HTCAPTION;
        }
    }
    // No resize codes are returned here, so dragging an edge does not resize the window unless an
    // override answers differently.
    return HTCLIENT;
}

LRESULT WindowImplBase::OnGetMinMaxInfo(UINT, WPARAM, LPARAM lParam, BOOL& handled) {
    auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
    SIZE minimum = m_pm.GetMinInfo();
    if (minimum.cx > 0) info->ptMinTrackSize.x = m_pm.Scale(minimum.cx);
    if (minimum.cy > 0) info->ptMinTrackSize.y = m_pm.Scale(minimum.cy);
    // Left unhandled on purpose of the dispatch: later handlers still get the message, with the
    // minimum already written.
    handled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnSize(UINT, WPARAM wParam, LPARAM, BOOL& handled) {
    SIZE round = m_pm.GetRoundCorner();
    if (wParam != SIZE_MINIMIZED && (round.cx > 0 || round.cy > 0)) {
        RECT window{};
        ::GetWindowRect(hwnd_, &window);
        // CreateRoundRectRgn leaves out the right and bottom edges, hence the + 1. Window regions
        // are relative to the window's own corner, so the rectangle starts at 0, 0.
        base::UniqueRegion region(::CreateRoundRectRgn(0, 0, window.right - window.left + 1,
                                                       window.bottom - window.top + 1, m_pm.Scale(round.cx),
                                                       m_pm.Scale(round.cy)));
        if (region && ::SetWindowRgn(hwnd_, region.get(), TRUE) != 0) {
            (void)region.release();  // the system owns the region once it took it
        }
    }
    handled = FALSE;
    return 0;
}

LRESULT WindowImplBase::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    BOOL handled = TRUE;
    switch (msg) {
    case WM_CREATE:
        result = OnCreate(msg, wParam, lParam, handled);
        break;
    case WM_NCCALCSIZE:
        // The whole window is client area: the skin draws its own frame and caption.
        return 0;
    case WM_NCPAINT:
        return 0;
    case WM_NCACTIVATE:
        // TRUE allows the change of activation without the system drawing a title bar; a minimized
        // window gets the default handling.
        return ::IsIconic(hwnd_) ? ::DefWindowProcW(hwnd_, msg, wParam, lParam) : TRUE;
    case WM_NCHITTEST:
        result = OnNcHitTest(msg, wParam, lParam, handled);
        break;
    case WM_GETMINMAXINFO:
        result = OnGetMinMaxInfo(msg, wParam, lParam, handled);
        break;
    case WM_SIZE:
        result = OnSize(msg, wParam, lParam, handled);
        break;
    default:
        handled = FALSE;
        break;
    }
    if (handled) {
        return result;
    }
    handled = FALSE;
    // The hook comes before m_pm, so an override can take a message away from the paint manager by
    // setting handled.
    result = HandleCustomMessage(msg, wParam, lParam, handled);
    if (handled) {
        return result;
    }
    if (m_pm.MessageHandler(msg, wParam, lParam, result)) {
        return result;
    }
    return CWindowWnd::HandleMessage(msg, wParam, lParam);
}

}  // namespace DuiLib
