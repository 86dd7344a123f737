/*
 * Wraps a native EDIT child window in a control, so the system does the editing while the control
 * keeps the settings and draws the frame. Until a manager with a paint window is attached, the
 * text lives in text_; CreateNativeWindow then hands it over and empties text_. Settings such as
 * the length limit are stored and also sent to an existing window, so they can be set before or
 * after its creation. Changes of layout and visibility meet in UpdateNativeWindow, and the
 * window's messages come back through NativeProc to HandleNative. DestroyNativeWindow takes the
 * text back when the control moves to another manager.
 */
#include "duilib/Control/UIEdit.h"

#include "duilib/Core/UIManager.h"
#include "duilib/Core/UIRender.h"

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

namespace DuiLib {

namespace {
constexpr const wchar_t* kOwnerProperty = L"DuiLib.CEditUI";
// Serves both as the character shown for each typed one and as the filler that overwrites a
// password.
constexpr wchar_t kPasswordChar = 0x25CF;  // black circle
}  // namespace

CEditUI::CEditUI() {
    tabStop_ = true;
    bkColor_ = 0xFFFFFFFF;
    borderColor_ = 0xFFC8CED6;
    borderSize_ = 1;
    textPadding_ = {8, 0, 8, 0};
}

CEditUI::~CEditUI() {
    DestroyNativeWindow();
}

LPCWSTR CEditUI::GetClass() const { return L"Edit"; }

// Reads the native window when there is one, since text_ is empty then. The working buffer is
// cleared before returning, but the result is itself a copy of the text; ReadText avoids that
// copy.
CDuiString CEditUI::GetText() const {
    if (hwnd_ == nullptr) {
        return text_;
    }
    int length = ::GetWindowTextLengthW(hwnd_);
    // One character more than the length, for the terminating zero that GetWindowTextW writes; the
    // resize below cuts it off again.
    std::wstring buffer(static_cast<size_t>(length) + 1, L'\0');
    int copied = ::GetWindowTextW(hwnd_, buffer.data(), length + 1);
    buffer.resize(static_cast<size_t>(copied > 0 ? copied : 0));
    CDuiString result(buffer);
    ::SecureZeroMemory(buffer.data(), buffer.size() * sizeof(wchar_t));
    return result;
}

// A text that does not fit is cut, and the result is still terminated: with a capacity of 8, a
// text of 10 characters gives 7 and a zero. A null buffer or zero capacity returns 0 with nothing
// written.
std::size_t CEditUI::ReadText(wchar_t* buffer, std::size_t capacity) const {
    if (buffer == nullptr || capacity == 0) {
        return 0;
    }
    buffer[0] = L'\0';
    if (hwnd_ == nullptr) {
        const std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(text_.GetLength()), capacity - 1);
        std::wmemcpy(buffer, text_.GetData(), length);
        buffer[length] = L'\0';
        return length;
    }
    // GetWindowTextW takes an int, so a larger capacity is clamped before the cast, which could
    // otherwise turn it negative.
    const int copied = ::GetWindowTextW(hwnd_, buffer, static_cast<int>(std::min<std::size_t>(capacity, 0x7FFFFFFF)));
    return copied > 0 ? static_cast<std::size_t>(copied) : 0;
}

// Needs an existing native window; SetText checks that before calling.
bool CEditUI::NativeTextEquals(const CDuiString& text) const {
    int length = ::GetWindowTextLengthW(hwnd_);
    std::wstring buffer(static_cast<size_t>(length) + 1, L'\0');
    int copied = ::GetWindowTextW(hwnd_, buffer.data(), length + 1);
    // The lengths are compared first, so wmemcmp reads no further than the end of either text.
    bool same = copied == text.GetLength() &&
                std::wmemcmp(buffer.data(), text.GetData(), static_cast<size_t>(copied > 0 ? copied : 0)) == 0;
    ::SecureZeroMemory(buffer.data(), buffer.size() * sizeof(wchar_t));
    return same;
}

// Sends WM_SETTEXT, so the edit reports a change of its own. Both callers set
// kSilentChangeProperty around the call to mark that change as silent.
void CEditUI::OverwriteNativeText() {
    // The edit keeps its text in a buffer that a new text of the same length reuses in place, so
    // a filler of that length overwrites the secret before the field takes its new text.
    int length = ::GetWindowTextLengthW(hwnd_);
    if (length > 0) {
        std::wstring filler(static_cast<size_t>(length), kPasswordChar);
        ::SetWindowTextW(hwnd_, filler.c_str());
    }
}

// Setting the text already present does nothing and sends no notification, so a handler that
// writes the same text back does not start a loop. Any other text is reported once through
// kNotifyTextChanged, whether or not the native window exists yet.
void CEditUI::SetText(LPCWSTR text) {
    CDuiString newText(text);
    if (hwnd_ == nullptr) {
        if (text_ == newText) {
            return;
        }
        text_ = newText;
    } else {
        if (NativeTextEquals(newText)) {
            return;
        }
        // The native window holds the text (a password, perhaps): no second copy stays here.
        // The change is reported below, once; the edit's own EN_CHANGE is not forwarded.
        text_.Empty();
        ::SetPropW(hwnd_, kSilentChangeProperty, reinterpret_cast<HANDLE>(1));
        // The filler has to go in before the new text: a new text of another length might be
        // stored elsewhere and leave the old password in the freed buffer.
        if (password_) {
            OverwriteNativeText();
        }
        ::SetWindowTextW(hwnd_, newText);
        ::RemovePropW(hwnd_, kSilentChangeProperty);
        int length = ::GetWindowTextLengthW(hwnd_);
        ::SendMessageW(hwnd_, EM_SETSEL, static_cast<WPARAM>(length), static_cast<LPARAM>(length));
        ::InvalidateRect(hwnd_, nullptr, TRUE);
    }
    if (password_ && hwnd_ != nullptr) {
        newText.Wipe();  // the native window holds the text now
    }
    Invalidate();
    if (manager_ != nullptr) {
        manager_->SendNotify(this, kNotifyTextChanged);
    }
}

void CEditUI::SetTipValue(LPCWSTR tip) {
    tip_ = tip;
    if (hwnd_ != nullptr) {
        ::InvalidateRect(hwnd_, nullptr, TRUE);
    }
}

CDuiString CEditUI::GetTipValue() const { return tip_; }

void CEditUI::SetTipValueColor(DWORD argb) { tipColor_ = argb; }

void CEditUI::SetMaxChar(UINT maxChar) {
    maxChar_ = maxChar;
    if (hwnd_ != nullptr) {
        ::SendMessageW(hwnd_, EM_LIMITTEXT, maxChar_, 0);
    }
}

UINT CEditUI::GetMaxChar() const { return maxChar_; }

// Can be switched at any time. On an existing window a password character of 0 shows the text in
// the clear, and the repaint is needed because the message does not redraw the field.
void CEditUI::SetPasswordMode(bool password) {
    password_ = password;
    if (hwnd_ != nullptr) {
        ::SendMessageW(hwnd_, EM_SETPASSWORDCHAR, password_ ? kPasswordChar : 0, 0);
        ::InvalidateRect(hwnd_, nullptr, TRUE);
    }
}

bool CEditUI::IsPasswordMode() const { return password_; }

void CEditUI::SetReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    if (hwnd_ != nullptr) {
        ::SendMessageW(hwnd_, EM_SETREADONLY, readOnly_ ? TRUE : FALSE, 0);
    }
}

bool CEditUI::IsReadOnly() const { return readOnly_; }

void CEditUI::SetSel(long start, long end) {
    if (hwnd_ != nullptr) {
        ::SendMessageW(hwnd_, EM_SETSEL, static_cast<WPARAM>(start), static_cast<LPARAM>(end));
    }
}

// For an edit control, the range 0 to -1 means the whole text.
void CEditUI::SetSelAll() { SetSel(0, -1); }

// Replaces the selection, or inserts at the caret when nothing is selected; TRUE lets the user
// undo it. Without a native window the call has no effect, as there is no selection to replace.
void CEditUI::SetReplaceSel(LPCWSTR text) {
    if (hwnd_ != nullptr) {
        ::SendMessageW(hwnd_, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text != nullptr ? text : L""));
    }
}

HWND CEditUI::GetNativeWindow() const { return hwnd_; }

void CEditUI::SetAttribute(LPCWSTR name, LPCWSTR value) {
    std::wstring key = name != nullptr ? name : L"";
    DWORD color = 0;
    if (key == L"password") {
        SetPasswordMode(render::ParseBool(value));
    } else if (key == L"maxchar") {
        SetMaxChar(static_cast<UINT>(render::ParseInt(value)));
    } else if (key == L"readonly") {
        SetReadOnly(render::ParseBool(value));
    } else if (key == L"tipvalue") {
        SetTipValue(value);
    } else if (key == L"tipvaluecolor") {
        if (render::ParseColor(value, color)) SetTipValueColor(color);
    } else if (key == L"focusedbordercolor" || key == L"focusbordercolor") {
        if (render::ParseColor(value, color)) focusedBorderColor_ = color;
    } else {
        CLabelUI::SetAttribute(name, value);
        // The base class has already stored the new font_, so the native window is given the same
        // font that the control now uses.
        if (key == L"font" && hwnd_ != nullptr && manager_ != nullptr) {
            ::SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(manager_->GetFont(font_)), TRUE);
        }
    }
}

void CEditUI::SetFocus() {
    if (manager_ != nullptr) {
        manager_->SetFocus(this);
    }
}

void CEditUI::SetEnabled(bool enable) {
    CLabelUI::SetEnabled(enable);
    if (hwnd_ != nullptr) {
        ::EnableWindow(hwnd_, enable ? TRUE : FALSE);
    }
}

// The native child is a window of its own and does not follow the control's painting, so each
// change of visibility or position has to be passed on to it.
void CEditUI::SetVisible(bool visible) {
    CLabelUI::SetVisible(visible);
    UpdateNativeWindow();
}

void CEditUI::SetInternVisible(bool visible) {
    CLabelUI::SetInternVisible(visible);
    UpdateNativeWindow();
}

void CEditUI::SetPos(RECT pos) {
    CLabelUI::SetPos(pos);
    UpdateNativeWindow();
}

void CEditUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
    // The old window goes while manager_ still names the old manager, because DestroyNativeWindow
    // asks that manager whether it is shutting down to decide if the text is kept.
    if (manager != manager_) {
        DestroyNativeWindow();
    }
    CLabelUI::SetManager(manager, parent, init);
    if (init && manager_ != nullptr && manager_->GetPaintWindow() != nullptr && hwnd_ == nullptr) {
        CreateNativeWindow();
    }
}

void CEditUI::DoEvent(TEventUI& event) {
    // Moves the system focus into the edit after the base class has handled the event. The
    // GetFocus check, with its counterpart in WM_SETFOCUS, keeps the two focus states from setting
    // each other in a loop.
    if (event.type == UIEventType::SetFocus) {
        CLabelUI::DoEvent(event);
        if (hwnd_ != nullptr && ::GetFocus() != hwnd_) {
            ::SetFocus(hwnd_);
        }
        return;
    }
    CLabelUI::DoEvent(event);
}

// The control keeps ownership of the returned brush, so the caller must not delete it. It is made
// again only when the colour changes.
HBRUSH CEditUI::NativeBackgroundBrush(HDC dc) {
    // A native edit cannot show a translucent background: anything but full alpha gives white, so
    // 0x80FF0000 becomes 0xFFFFFFFF.
    DWORD color = (bkColor_ >> 24) == 0xFF ? bkColor_ : 0xFFFFFFFF;
    if (!backgroundBrush_ || backgroundBrushColor_ != color) {
        backgroundBrush_.reset(::CreateSolidBrush(render::ToColorRef(color)));
        backgroundBrushColor_ = color;
    }
    ::SetBkColor(dc, render::ToColorRef(color));
    ::SetTextColor(dc, render::ToColorRef(CurrentTextColor()));
    return backgroundBrush_.get();
}

void CEditUI::PaintBorder(HDC dc) {
    DWORD saved = borderColor_;
    if (IsFocused() && focusedBorderColor_ != 0) {
        borderColor_ = focusedBorderColor_;
    }
    CLabelUI::PaintBorder(dc);
    borderColor_ = saved;
}

// The window starts hidden and with no size; UpdateNativeWindow at the end places and shows it. If
// creation fails, text_ keeps the text and the control goes on without a window.
void CEditUI::CreateNativeWindow() {
    HWND parent = manager_->GetPaintWindow();
    DWORD style = WS_CHILD | ES_AUTOHSCROLL | ES_LEFT;
    if (password_) style |= ES_PASSWORD;
    if (readOnly_) style |= ES_READONLY;
    hwnd_ = ::CreateWindowExW(0, L"EDIT", text_, style, 0, 0, 0, 0, parent, nullptr,
                              CPaintManagerUI::GetInstance(), nullptr);
    if (hwnd_ == nullptr) {
        return;
    }
    text_.Empty();  // the native window holds it from now on
    ::SetPropW(hwnd_, kOwnerProperty, reinterpret_cast<HANDLE>(this));
    // The owner property is set before this line because NativeProc sends messages to
    // DefWindowProcW when it finds no owner, and they would then miss the edit's own procedure.
    originalProc_ = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CEditUI::NativeProc)));
    ::SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(manager_->GetFont(font_)), FALSE);
    ::SendMessageW(hwnd_, EM_LIMITTEXT, maxChar_, 0);
    ::SendMessageW(hwnd_, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
    if (password_) {
        ::SendMessageW(hwnd_, EM_SETPASSWORDCHAR, kPasswordChar, 0);
    }
    ::EnableWindow(hwnd_, enabled_ ? TRUE : FALSE);
    UpdateNativeWindow();
}

// Does nothing without a native window, so the destructor may call it after the window has already
// gone with its parent.
void CEditUI::DestroyNativeWindow() {
    if (hwnd_ != nullptr) {
        if (manager_ != nullptr && !manager_->IsShuttingDown()) {
            text_ = GetText();  // moved to another manager: keep the text for the new native window
        }
        HWND window = hwnd_;
        ::DestroyWindow(window);  // WM_NCDESTROY clears hwnd_ and unhooks
        hwnd_ = nullptr;
    }
}

// Fits the edit inside the border and padding. An EDIT draws its single line at the top, so the
// window is made one line high and centred: an inner height of 34 and a line height of 20 move the
// top down by (34 - 20) / 2 = 7.
void CEditUI::UpdateNativeWindow() {
    if (hwnd_ == nullptr) {
        return;
    }
    RECT inner = pos_;
    inner.left += Scale(textPadding_.left) + Scale(borderSize_);
    inner.right -= Scale(textPadding_.right) + Scale(borderSize_);
    inner.top += Scale(textPadding_.top) + Scale(borderSize_);
    inner.bottom -= Scale(textPadding_.bottom) + Scale(borderSize_);
    int lineHeight = manager_ != nullptr ? manager_->GetFontHeight(font_) + Scale(2) : 0;
    int height = inner.bottom - inner.top;
    if (lineHeight > 0 && lineHeight < height) {
        inner.top += (height - lineHeight) / 2;
        inner.bottom = inner.top + lineHeight;
    }
    // A control squeezed to nothing by the layout hides its edit as well.
    bool show = IsVisible() && inner.right > inner.left && inner.bottom > inner.top;
    RECT before{};
    ::GetClientRect(hwnd_, &before);
    ::SetWindowPos(hwnd_, nullptr, inner.left, inner.top, std::max(inner.right - inner.left, 0L),
                   std::max(inner.bottom - inner.top, 0L),
                   SWP_NOZORDER | SWP_NOACTIVATE | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
    // The edit has no border style, so its client width is its full width and before.right is the
    // width it had before the move.
    if (before.right != std::max(inner.right - inner.left, 0L)) {
        // Text set while the field was narrower (a page not yet laid out) was scrolled to keep
        // the caret in view; scroll back to the start, then to the caret again.
        DWORD start = 0;
        DWORD end = 0;
        ::SendMessageW(hwnd_, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        ::SendMessageW(hwnd_, EM_SETSEL, 0, 0);
        ::SendMessageW(hwnd_, EM_SCROLLCARET, 0, 0);
        ::SendMessageW(hwnd_, EM_SETSEL, start, end);
        ::SendMessageW(hwnd_, EM_SCROLLCARET, 0, 0);
    }
}

LRESULT CALLBACK CEditUI::NativeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<CEditUI*>(::GetPropW(hwnd, kOwnerProperty));
    if (self == nullptr) {
        return ::DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    return self->HandleNative(msg, wParam, lParam);
}

LRESULT CEditUI::HandleNative(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Copied because WM_NCDESTROY clears both members and still has to call the original procedure
    // with them.
    HWND hwnd = hwnd_;
    WNDPROC original = originalProc_;
    switch (msg) {
    case WM_KEYDOWN:
        if (wParam == VK_TAB || wParam == VK_RETURN) {
            // Acted on after this key message, when the edit is no longer inside its own handler.
            if (manager_ != nullptr && manager_->GetPaintWindow() != nullptr) {
                WPARAM action = wParam;
                if (wParam == VK_TAB && (::GetKeyState(VK_SHIFT) & 0x8000) != 0) {
                    // Bit 16 marks Shift+Tab: VK_TAB is 9, so the posted value is 0x10009.
                    action |= 0x10000;
                }
                ::PostMessageW(manager_->GetPaintWindow(), CPaintManagerUI::GetEditActionMessage(), action,
                               reinterpret_cast<LPARAM>(hwnd));
            }
            return 0;
        }
        break;
    case WM_CHAR:
        if (wParam == L'\t' || wParam == L'\r' || wParam == L'\n') {
            return 0;  // handled on WM_KEYDOWN; no beep
        }
        if (wParam == 0x01) {  // Ctrl+A, which older single-line edits do not know
            ::SendMessageW(hwnd, EM_SETSEL, 0, -1);
            return 0;
        }
        break;
    case WM_SETFOCUS: {
        // The edit handles the focus first, so its caret exists before the manager is told. This
        // keeps the manager in step when a mouse click gives the edit the focus directly.
        LRESULT result = ::CallWindowProcW(original, hwnd, msg, wParam, lParam);
        if (manager_ != nullptr && manager_->GetFocus() != this) {
            manager_->SetFocus(this);
        }
        return result;
    }
    case WM_PAINT:
        // The edit paints itself first and the tip is drawn over its empty background. The caret
        // is hidden meanwhile, since drawing across a visible caret can leave traces of it.
        if (!tip_.IsEmpty() && ::GetWindowTextLengthW(hwnd) == 0) {
            LRESULT result = ::CallWindowProcW(original, hwnd, msg, wParam, lParam);
            HDC dc = ::GetDC(hwnd);
            if (dc != nullptr) {
                RECT client{};
                ::GetClientRect(hwnd, &client);
                ::HideCaret(hwnd);
                render::DrawText(dc, manager_ != nullptr ? manager_->GetFont(font_) : nullptr, client, tip_, tipColor_,
                                 DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_END_ELLIPSIS);
                ::ShowCaret(hwnd);
                ::ReleaseDC(hwnd, dc);
            }
            return result;
        }
        break;
    case WM_DESTROY:
        if (password_) {
            // The edit frees its buffer without clearing it: overwrite the password first.
            ::SetPropW(hwnd, kSilentChangeProperty, reinterpret_cast<HANDLE>(1));
            OverwriteNativeText();
            ::RemovePropW(hwnd, kSilentChangeProperty);
        }
        break;
    // The last message the window gets: the hook and property are taken off and hwnd_ is cleared,
    // so later calls on the control fall back to text_ instead of using a dead handle.
    case WM_NCDESTROY: {
        ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
        ::RemovePropW(hwnd, kOwnerProperty);
        hwnd_ = nullptr;
        originalProc_ = nullptr;
        return ::CallWindowProcW(original, hwnd, msg, wParam, lParam);
    }
    default:
        break;
    }
    return ::CallWindowProcW(original, hwnd, msg, wParam, lParam);
}

}  // namespace DuiLib
