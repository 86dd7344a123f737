/*
 * Works another process's window from outside, reading it through its accessibility tree and
 * acting on it with window messages. Attach has to succeed first: it finds the window and keeps
 * the root object that the lookups start from, and after Detach they find nothing. Each lookup
 * walks the whole tree again, so a returned element is a snapshot that may be outdated at once.
 * Click and Type turn such an element's screen rectangle into messages for the window or its
 * focused edit field.
 */
#include "ClientUi.h"

#include "AccessibleText.h"

#include "WaitBounds.h"
#include "base/Win32Handles.h"

#include <algorithm>
#include <string>

namespace {

using testsupport::Self;
using testsupport::TakeBstr;

// Asks for each property on its own; one that fails keeps its default from UiElement, so an
// element can come back with, say, a role but no name.
UiElement Describe(IAccessible* object) {
    UiElement element;
    BSTR name = nullptr;
    if (SUCCEEDED(object->get_accName(Self(), &name))) {
        element.name = TakeBstr(name);
    }
    VARIANT value;
    ::VariantInit(&value);
    // An accessible object may give its role as a string instead of a number. Only the number is
    // taken, and otherwise the role stays 0.
    if (SUCCEEDED(object->get_accRole(Self(), &value)) && value.vt == VT_I4) {
        element.role = value.lVal;
    }
    ::VariantClear(&value);
    if (SUCCEEDED(object->get_accState(Self(), &value)) && value.vt == VT_I4) {
        element.state = value.lVal;
    }
    ::VariantClear(&value);
    long x = 0, y = 0, width = 0, height = 0;
    if (SUCCEEDED(object->accLocation(&x, &y, &width, &height, Self()))) {
        // accLocation gives a size, while RECT wants the far edges: x = 100 with width = 40
        // becomes right = 140.
        element.place = {x, y, x + width, y + height};
    }
    return element;
}

// Appends each element ahead of its own children, which gives the depth-first order. The parent
// passed in is not listed, and a branch that cannot be read is left out without stopping the
// others.
void CollectChildren(IAccessible* parent, std::vector<UiElement>& into) {
    long count = 0;
    if (FAILED(parent->get_accChildCount(&count)) || count <= 0) {
        return;
    }
    std::vector<VARIANT> children(static_cast<std::size_t>(count));
    long obtained = 0;
    if (FAILED(::AccessibleChildren(parent, 0, count, children.data(), &obtained))) {
        return;
    }
    // AccessibleChildren may deliver fewer children than were counted, so `obtained` sets the
    // limit.
    for (long i = 0; i < obtained; ++i) {
        VARIANT& child = children[static_cast<std::size_t>(i)];
        base::ComPtr<IAccessible> object;
        // Children given as a plain number have no object of their own and are skipped.
        if (child.vt == VT_DISPATCH && child.pdispVal != nullptr &&
            SUCCEEDED(child.pdispVal->QueryInterface(__uuidof(IAccessible), reinterpret_cast<void**>(object.put())))) {
            into.push_back(Describe(object.get()));
            CollectChildren(object.get(), into);
        }
        ::VariantClear(&child);
    }
}

BOOL CALLBACK FindVisibleClient(HWND window, LPARAM parameter) {
    wchar_t className[64] = {};
    ::GetClassNameW(window, className, 64);
    if (std::wstring(className) == L"VelquoraSSD" && ::IsWindowVisible(window)) {
        *reinterpret_cast<HWND*>(parameter) = window;
        // FALSE ends the enumeration at the first match and makes EnumWindows itself return FALSE,
        // so FindClientWindow goes by `found` and not by that result.
        return FALSE;
    }
    return TRUE;
}

POINT Centre(const RECT& place) { return {(place.left + place.right) / 2, (place.top + place.bottom) / 2}; }

// The pauses between looks at the window's tree. Each look asks every element across processes,
// which under Wine costs the machine tens of milliseconds: the looks grow sparser while the window
// has not changed yet, up to a few a second.
class LookPacing {
public:
    // Sleeps 20, 40, 80 and 160 ms, then 300 ms each time, since 320 is cut to the limit.
    void Pause() {
        ::Sleep(next_);
        next_ = std::min<DWORD>(next_ * 2, kLongestMs);
    }

private:
    static constexpr DWORD kLongestMs = 300;
    DWORD next_ = 20;
};

}  // namespace

HWND FindClientWindow() {
    HWND found = nullptr;
    ::EnumWindows(&FindVisibleClient, reinterpret_cast<LPARAM>(&found));
    return found;
}

// Waits on the process alone and looks at no window. The open handle also keeps the id from being
// given to another process during the wait.
bool WaitForProcessEnd(DWORD processId, DWORD timeoutMs) {
    base::UniqueHandle process(::OpenProcess(SYNCHRONIZE, FALSE, processId));
    if (!process) {
        return true;  // gone already
    }
    return ::WaitForSingleObject(process.get(), timeoutMs) == WAIT_OBJECT_0;
}

bool ClientUi::Attach(DWORD timeoutMs) {
    Detach();
    // One deadline covers both finding the window and connecting to it. Each loop tries before it
    // looks at the clock, so even a timeout of 0 gets one look and, if the window is there, one
    // connection attempt.
    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    while ((window_ = FindClientWindow()) == nullptr) {
        if (::GetTickCount64() >= deadline) {
            return false;
        }
        ::Sleep(50);
    }
    threadId_ = ::GetWindowThreadProcessId(window_, &processId_);
    // The window answers once its thread runs the message loop; until then the request waits.
    do {
        connectResult_ = ::AccessibleObjectFromWindow(window_, OBJID_CLIENT, __uuidof(IAccessible),
                                                      reinterpret_cast<void**>(root_.put()));
        if (SUCCEEDED(connectResult_) && root_) {
            return true;
        }
        ::Sleep(100);
    } while (::GetTickCount64() < deadline);
    return false;
}

// `connectResult_` is kept, so the last attempt's result can still be read afterwards.
void ClientUi::Detach() {
    root_.reset();
    window_ = nullptr;
    processId_ = 0;
    threadId_ = 0;
}

std::vector<UiElement> ClientUi::Elements() const {
    std::vector<UiElement> elements;
    if (root_) {
        CollectChildren(root_.get(), elements);
    }
    return elements;
}

// Takes the first match in depth-first order that is not marked invisible; later elements of the
// same name and role are ignored.
bool ClientUi::Find(const std::wstring& name, LONG role, UiElement& found) const {
    for (UiElement& element : Elements()) {
        if (element.name == name && element.role == role && (element.state & STATE_SYSTEM_INVISIBLE) == 0) {
            found = std::move(element);
            return true;
        }
    }
    return false;
}

bool ClientUi::Shows(const std::wstring& name, LONG role) const {
    UiElement ignored;
    return Find(name, role, ignored);
}

bool ClientUi::WaitFor(const std::wstring& name, LONG role, DWORD timeoutMs) const {
    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    LookPacing pacing;
    for (;;) {
        if (Shows(name, role)) {
            return true;
        }
        // Checked after the look, so the window is looked at once more after the last pause, even
        // when that pause ran past the deadline.
        if (::GetTickCount64() >= deadline) {
            return false;
        }
        pacing.Pause();
    }
}

std::vector<std::wstring> ClientUi::Names(LONG role) const {
    std::vector<std::wstring> names;
    for (const UiElement& element : Elements()) {
        if (element.role == role) {
            names.push_back(element.name);
        }
    }
    return names;
}

bool ClientUi::Click(const std::wstring& name, LONG role) const {
    UiElement element;
    if (!Find(name, role, element) || (element.state & STATE_SYSTEM_UNAVAILABLE) != 0) {
        return false;
    }
    // The element's place is in screen coordinates but mouse messages carry client ones. With the
    // client area starting at (200, 100), a centre of (260, 130) becomes (60, 30).
    POINT point = Centre(element.place);
    if (!::ScreenToClient(window_, &point)) {
        return false;
    }
    // The messages are posted, so a true result means the click is queued, not that the window has
    // handled it. Callers have to wait for its effect.
    const LPARAM at = MAKELPARAM(point.x, point.y);
    ::PostMessageW(window_, WM_MOUSEMOVE, 0, at);
    ::PostMessageW(window_, WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::PostMessageW(window_, WM_LBUTTONUP, 0, at);
    return true;
}

bool ClientUi::Type(const std::wstring& fieldName, const std::wstring& text) const {
    if (!Click(fieldName, ROLE_SYSTEM_TEXT)) {
        return false;
    }
    // The click gives the field the focus: its native edit window takes the keys.
    HWND edit = nullptr;
    // The focus moves only once the window has handled the posted click, so it is polled for
    // instead of read once.
    const ULONGLONG deadline = ::GetTickCount64() + testsupport::kWindowFollowsMs;
    LookPacing pacing;
    while (edit == nullptr && ::GetTickCount64() < deadline) {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        wchar_t className[32] = {};
        // Asks about the window's own thread, because GetFocus would report only the calling
        // thread's focus.
        if (::GetGUIThreadInfo(threadId_, &info) && info.hwndFocus != nullptr &&
            ::GetClassNameW(info.hwndFocus, className, 32) > 0 && ::lstrcmpiW(className, L"Edit") == 0) {
            UiElement field;
            RECT place{};
            ::GetWindowRect(info.hwndFocus, &place);
            POINT centre = Centre(place);
            // The focused field must be the one clicked, not one left focused before.
            if (Find(fieldName, ROLE_SYSTEM_TEXT, field) && ::PtInRect(&field.place, centre)) {
                edit = info.hwndFocus;
                break;
            }
        }
        pacing.Pause();
    }
    if (edit == nullptr) {
        return false;
    }
    for (wchar_t character : text) {
        DWORD_PTR result = 0;
        // Sent one by one, each waiting until the field has taken it, which keeps the characters
        // in order. On a failure or after 10 seconds typing stops, and the characters already sent
        // stay in the field.
        if (::SendMessageTimeoutW(edit, WM_CHAR, character, 1, SMTO_NORMAL, 10000, &result) == 0) {
            return false;
        }
    }
    return true;
}

bool ClientUi::CloseWithButton(const std::wstring& closeName, DWORD timeoutMs) {
    // Copied first because Detach sets `processId_` to 0 before the wait needs it.
    const DWORD processId = processId_;
    if (!Click(closeName, ROLE_SYSTEM_PUSHBUTTON)) {
        return false;
    }
    Detach();
    return WaitForProcessEnd(processId, timeoutMs);
}
