#pragma once
// What screen readers see of a window: an IAccessible tree (MSAA) answering WM_GETOBJECT, and
// the WinEvents that tell them what changed.
//
// The tree holds the window's client area, every visible control that says something (buttons,
// texts, fields, pictures with a name, level bars, lists) and the rows of lists. Layouts are not
// elements: their children are lifted to the nearest element above them. Elements refer to
// controls by their accessible id and look them up through the paint manager on every call, so
// an element a reader still holds after its control is gone answers an error instead of
// touching freed memory; the window's destruction disconnects them all.
//
// Child ids: positive ids are 1-based positions among an element's children (what
// AccessibleChildren asks for); negative ids are -(accessible id) of any element of the window,
// as WinEvents carry them, so AccessibleObjectFromEvent finds the element an event names.

#include "duilib/Core/UIString.h"

#include <windows.h>

#include <memory>
#include <string>

struct IAccessible;

namespace DuiLib {

class CControlUI;
class CPaintManagerUI;

// Turns a skin's `accname` value into the name read out (a client maps its language keys to
// texts). Without a resolver, or when it answers an empty text, the value itself is the name.
using AccessibleNameResolver = std::wstring (*)(const wchar_t* value);
void SetAccessibleNameResolver(AccessibleNameResolver resolver) noexcept;

namespace accessible {

// The MSAA role of a control as an element, 0 for controls that are no element (layouts,
// spacers, pictures without a name and empty texts).
[[nodiscard]] LONG RoleOf(const CControlUI* control);
// The element that stands for `control`: itself, the list row it is part of, or null.
[[nodiscard]] CControlUI* ElementOf(CControlUI* control);
// The element's name: the skin's accessible name, else a field's tip, the visible text, the
// tooltip; a row's texts. A password field's text is never part of it.
[[nodiscard]] std::wstring NameOf(const CControlUI* control);
// The element's description: its tooltip, unless that is its name already; else empty.
[[nodiscard]] std::wstring DescriptionOf(const CControlUI* control);
// Child id of the element in WinEvents.
[[nodiscard]] LONG ChildIdOf(const CControlUI* control);

// The root element of one window and the connection its elements share.
class Bridge {
public:
    explicit Bridge(CPaintManagerUI& manager) noexcept;
    ~Bridge();
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    // WM_GETOBJECT: true with `result` set for OBJID_CLIENT when oleacc is available.
    bool HandleGetObject(WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;
    // The window is going: every element answers an error from now on.
    void Disconnect() noexcept;

    struct Connection;

private:
    std::shared_ptr<Connection> connection_;
    IAccessible* root_ = nullptr;  // owned reference, made on the first request
};

// The registered message that carries a default action to the window's own thread (wParam:
// the accessible id), so that a reader's call returns before the click's work runs.
[[nodiscard]] UINT DefaultActionMessage() noexcept;

}  // namespace accessible
}  // namespace DuiLib
