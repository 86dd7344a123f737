#pragma once
// Notification record and the small interfaces that connect windows, builders and controls.

#include "duilib/Core/UIString.h"

#include <windows.h>

namespace DuiLib {

class CControlUI;
class CPaintManagerUI;

// Notification types sent by the toolkit's controls.
inline constexpr const wchar_t* kNotifyClick = L"click";
inline constexpr const wchar_t* kNotifyTextChanged = L"textchanged";
inline constexpr const wchar_t* kNotifyItemClick = L"itemclick";
inline constexpr const wchar_t* kNotifySelectChanged = L"selectchanged";
inline constexpr const wchar_t* kNotifySetFocus = L"setfocus";
inline constexpr const wchar_t* kNotifyKillFocus = L"killfocus";

struct TNotifyUI {
    CDuiString sType;
    CDuiString sVirtualWnd;
    CControlUI* pSender = nullptr;
    DWORD dwTimestamp = 0;
    POINT ptMouse{};
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

class INotifyUI {
public:
    virtual void Notify(TNotifyUI& msg) = 0;

protected:
    ~INotifyUI() = default;
};

class IDialogBuilderCallback {
public:
    virtual CControlUI* CreateControl(LPCWSTR className) = 0;

protected:
    ~IDialogBuilderCallback() = default;
};

// Input events the paint manager hands to controls.
enum class UIEventType {
    MouseEnter,
    MouseLeave,
    MouseMove,
    ButtonDown,
    ButtonUp,
    DoubleClick,
    KeyDown,
    SetFocus,
    KillFocus,
};

struct TEventUI {
    UIEventType type = UIEventType::MouseMove;
    CControlUI* pSender = nullptr;
    POINT ptMouse{};
    WPARAM wParam = 0;  // key code for KeyDown
    DWORD dwTimestamp = 0;
};

}  // namespace DuiLib
