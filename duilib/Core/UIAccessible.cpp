/*
 * Presents a window's control tree to screen readers as IAccessible objects. Bridge answers the
 * window's object request with a root Element, and further Elements are made on demand as a caller
 * moves to a parent, child, focus, selection or hit. An Element holds no control pointer, only an
 * id and a Connection shared with the Bridge, and Resolve turns these into a live control near the
 * start of a call. Disconnect clears the manager in that Connection, so Elements a reader still
 * holds answer with an error. Selecting and pressing are posted to the window as
 * DefaultActionMessage, not run inside the call.
 */
#include "duilib/Core/UIAccessible.h"

#include "base/ComPtr.h"

#include "duilib/Control/UIButton.h"
#include "duilib/Control/UICheckBox.h"
#include "duilib/Control/UIEdit.h"
#include "duilib/Control/UIImage.h"
#include "duilib/Control/UILabel.h"
#include "duilib/Control/UIList.h"
#include "duilib/Control/UISlider.h"
#include "duilib/Core/UIContainer.h"
#include "duilib/Core/UIManager.h"

#include "base/SystemLibrary.h"

#include <ole2.h>
#include <oleacc.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <string_view>
#include <vector>

namespace DuiLib {

namespace {

// The interface's id is taken from the header (__uuidof), not from a library: oleacc's import
// library also names IID_IAccessible, as data of the DLL that this program does not import.

std::atomic<AccessibleNameResolver> g_resolver{nullptr};

// oleacc is not a KnownDLL: bound from System32 at run time, never imported.
struct OleAcc {
    // Must stay the first member: members are initialised in declaration order, and both entries
    // below are looked up in this library.
    base::SystemLibrary library{L"oleacc.dll"};
    base::SystemEntry<decltype(&::LresultFromObject)> lresultFromObject{library, "LresultFromObject"};
    base::SystemEntry<decltype(&::CreateStdAccessibleObject)> createStdAccessibleObject{library,
                                                                                      "CreateStdAccessibleObject"};
};

// Built on the first call and kept until the process ends. The language makes the initialisation
// of a local static happen once, even when threads race to it.
const OleAcc& OleAccLibrary() {
    static const OleAcc library;
    return library;
}

// oleaut32 makes the strings handed to a screen reader, which frees them with oleaut32 too. Bound
// on the first request rather than imported: the window's start-up never needs it.
struct OleAut {
    base::SystemLibrary library{L"oleaut32.dll"};
    base::SystemEntry<decltype(&::SysAllocStringLen)> sysAllocStringLen{library, "SysAllocStringLen"};
};

const OleAut& OleAutLibrary() {
    static const OleAut library;
    return library;
}

// As VariantInit: an empty variant, whose value nobody reads.
void MakeEmpty(VARIANT* variant) noexcept { variant->vt = VT_EMPTY; }


// A row is a direct child of a list, whatever its class. A control deeper inside the row is not
// one; ElementOf climbs from there to the row.
bool IsRow(const CControlUI* control) {
    return control != nullptr && dynamic_cast<const CListUI*>(control->GetParent()) != nullptr;
}

std::wstring ResolveName(const CDuiString& value) {
    if (value.IsEmpty()) {
        return std::wstring();
    }
    // The pointer is loaded once, so the test and the call use the same resolver even if another
    // thread replaces it in between. An empty answer means the resolver does not know the value,
    // which then serves as the name itself.
    if (AccessibleNameResolver resolver = g_resolver.load()) {
        std::wstring resolved = resolver(value.GetData());
        if (!resolved.empty()) {
            return resolved;
        }
    }
    return value.str();
}

// Appends the visible texts below `control` in tree order, a control's own text before its
// children's, with one space between them: "Disk", "" and "Locked" give "Disk Locked". A hidden
// control drops its whole branch.
void CollectTexts(const CControlUI* control, std::wstring& out) {
    if (control == nullptr || !control->IsVisible()) {
        return;
    }
    // Typed text is left out, as it may be a password. This path makes a row's name, so it needs
    // the same care as NameOf.
    if (dynamic_cast<const CEditUI*>(control) == nullptr) {
        CDuiString text = control->GetText();
        if (!text.IsEmpty()) {
            if (!out.empty()) out += L' ';
            out += text.str();
        }
    }
    if (auto* container = dynamic_cast<const CContainerUI*>(control)) {
        for (int i = 0; i < container->GetCount(); ++i) {
            CollectTexts(container->GetItemAt(i), out);
        }
    }
}

// The elements directly below `element` (null: the window's client area), visible ones only.
void CollectChildren(CControlUI* control, std::vector<CControlUI*>& out, bool top) {
    if (control == nullptr || !control->IsVisible()) {
        return;
    }
    // `top` marks the control the walk starts at, which is opened and not listed. Without it an
    // element asked for its children would answer with itself.
    if (!top && accessible::RoleOf(control) != 0) {
        out.push_back(control);
        return;  // an element's own parts are its children, not its parent's
    }
    if (auto* container = dynamic_cast<CContainerUI*>(control)) {
        for (int i = 0; i < container->GetCount(); ++i) {
            CollectChildren(container->GetItemAt(i), out, false);
        }
    }
}

// Every child list comes from here, in tree order. Positions in it are the child numbers Resolve
// accepts, so counting, navigation and hit testing agree only while they all use this function.
std::vector<CControlUI*> ChildrenOf(CPaintManagerUI& manager, CControlUI* element) {
    std::vector<CControlUI*> children;
    if (element == nullptr) {
        // A root with a role of its own becomes the client area's only child. One without, such as
        // a plain layout, is opened and its parts are listed instead.
        CollectChildren(manager.GetRoot(), children, manager.GetRoot() == nullptr || accessible::RoleOf(manager.GetRoot()) == 0);
    } else if (IsRow(element)) {
        // Rows are read as one: their texts make the row's name.
    } else if (dynamic_cast<CListUI*>(element) != nullptr) {
        // Visible rows are taken without asking for their role, since being a direct child of the
        // list already makes them list items.
        auto* list = static_cast<CListUI*>(element);
        for (int i = 0; i < list->GetCount(); ++i) {
            if (list->GetItemAt(i)->IsVisible()) {
                children.push_back(list->GetItemAt(i));
            }
        }
    } else {
        CollectChildren(element, children, true);
    }
    return children;
}

// The element above `element`: the nearest ancestor that is one, null for the client area.
CControlUI* ParentElementOf(CControlUI* element) {
    // Starts at the parent and skips layouts, whose role is 0: for a button in a layout in a list
    // row, the row is found.
    for (CControlUI* c = element != nullptr ? element->GetParent() : nullptr; c != nullptr; c = c->GetParent()) {
        if (accessible::RoleOf(c) != 0) {
            return c;
        }
    }
    return nullptr;
}

// The length is passed along, so `text` needs no terminating zero. Null means that oleaut32 or its
// function could not be had, or that memory ran out; callers report both as E_OUTOFMEMORY. The
// string belongs to whoever receives it.
BSTR MakeBstr(std::wstring_view text) {
    return OleAutLibrary().sysAllocStringLen(text.data(), static_cast<UINT>(text.size())).value_or(nullptr);
}

}  // namespace

// One resolver serves the whole process; null takes it away again, and names are then used as they
// are written.
void SetAccessibleNameResolver(AccessibleNameResolver resolver) noexcept { g_resolver.store(resolver); }

namespace accessible {

// Returns 0 for a control that is no element of its own, which is how the tree walks decide what
// to skip. The order of the tests matters: a row may be of any class, so it comes first, and
// derived classes come before their bases, the edit before the label and the check box before the
// button.
LONG RoleOf(const CControlUI* control) {
    if (control == nullptr) {
        return 0;
    }
    if (IsRow(control)) {
        return ROLE_SYSTEM_LISTITEM;
    }
    if (dynamic_cast<const CListUI*>(control) != nullptr) return ROLE_SYSTEM_LIST;
    if (dynamic_cast<const CEditUI*>(control) != nullptr) return ROLE_SYSTEM_TEXT;
    if (dynamic_cast<const CCheckBoxUI*>(control) != nullptr) return ROLE_SYSTEM_CHECKBUTTON;
    if (dynamic_cast<const CButtonUI*>(control) != nullptr) return ROLE_SYSTEM_PUSHBUTTON;
    if (dynamic_cast<const CSliderUI*>(control) != nullptr) return ROLE_SYSTEM_PROGRESSBAR;
    if (dynamic_cast<const CLabelUI*>(control) != nullptr) {
        // A label with neither text nor name has nothing to read and is left out of the tree.
        return !control->GetText().IsEmpty() || !control->GetAccessibleName().IsEmpty() ? ROLE_SYSTEM_STATICTEXT : 0;
    }
    if (dynamic_cast<const CContainerUI*>(control) != nullptr) {
        return 0;  // layouts group; their children are the elements
    }
    // A picture is an element when the skin says what it shows.
    if (!control->GetAccessibleName().IsEmpty()) {
        return ROLE_SYSTEM_GRAPHIC;
    }
    return 0;
}

// Climbs all the way up in search of a row first, so a button inside a row stands for the row, not
// for itself. Outside a list nothing is climbed to: the control is either an element or the answer
// is null.
CControlUI* ElementOf(CControlUI* control) {
    for (CControlUI* c = control; c != nullptr; c = c->GetParent()) {
        if (IsRow(c)) {
            return c;
        }
    }
    return RoleOf(control) != 0 ? control : nullptr;
}

// The first source that applies decides: the name given for accessibility, then a row's collected
// texts, an edit's tip, the control's text and last its tooltip. A row or an edit stops at its own
// source even when that is empty.
std::wstring NameOf(const CControlUI* control) {
    if (control == nullptr) {
        return std::wstring();
    }
    std::wstring name = ResolveName(control->GetAccessibleName());
    if (!name.empty()) {
        return name;
    }
    if (IsRow(control)) {
        CollectTexts(control, name);
        return name;
    }
    if (auto* edit = dynamic_cast<const CEditUI*>(control)) {
        return edit->GetTipValue().str();  // never the text: a password must not be read out
    }
    if (!control->GetText().IsEmpty()) {
        return control->GetText().str();
    }
    return control->GetToolTip().str();
}

std::wstring DescriptionOf(const CControlUI* control) {
    if (control == nullptr || control->GetToolTip().IsEmpty()) {
        return std::wstring();
    }
    std::wstring tip = control->GetToolTip().str();
    // A picture button without text or name and with the tooltip "Eject" is already named "Eject",
    // so it has no description. A button with the text "Unlock" and the tooltip "No drive" is
    // described as "No drive".
    return tip != NameOf(control) ? tip : std::wstring();
}

// Ids are handed out negated to keep them apart from child positions, which count up from 1. Id 7
// becomes -7, and Resolve turns it back into 7.
LONG ChildIdOf(const CControlUI* control) {
    return control != nullptr ? -static_cast<LONG>(control->GetAccessibleId()) : CHILDID_SELF;
}

UINT DefaultActionMessage() noexcept {
    // The system gives the same number for the same string to every caller in the session, so
    // sender and receiver agree without a fixed constant.
    static const UINT message = ::RegisterWindowMessageW(L"DuiLib.AccessibleDefaultAction");
    return message;
}

// Shared by the Bridge and all its Elements, and outlives the window while a reader holds any of
// them. A null manager means the window is gone.
struct Bridge::Connection {
    CPaintManagerUI* manager = nullptr;
};

namespace {

using Connection = Bridge::Connection;

// One element: the window's client area (id 0) or a control, found again on every call.
class Element final : public IAccessible {
public:
    // The id is kept instead of a pointer because a control may be deleted between two calls. A
    // lookup by id can then fail cleanly, where a kept pointer would dangle.
    Element(std::shared_ptr<Connection> connection, UINT id) noexcept : connection_(std::move(connection)), id_(id) {}

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) noexcept override {
        if (object == nullptr) {
            return E_POINTER;
        }
        // The three interfaces lie on one line of inheritance, so the same pointer serves for each
        // of them.
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == __uuidof(IAccessible)) {
            *object = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() noexcept override {
        // The count is copied first, because the object, its counter included, is gone after the
        // delete.
        ULONG left = --references_;
        if (left == 0) {
            delete this;
        }
        return left;
    }

    // IDispatch: the interface is used through its vtable only.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) noexcept override {
        if (count == nullptr) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) noexcept override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) noexcept override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) noexcept override {
        return E_NOTIMPL;
    }

    // IAccessible
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) noexcept override {
        if (parent == nullptr) return E_POINTER;
        *parent = nullptr;
        Target self;
        if (HRESULT hr = Resolve(CHILDID_SELF_VARIANT(), self); FAILED(hr)) return hr;
        if (self.control == nullptr) {
            // The client area's parent is the window itself, as the system describes it.
            HWND window = self.manager->GetPaintWindow();
            auto made = OleAccLibrary().createStdAccessibleObject(window, OBJID_WINDOW, IID_IDispatch,
                                                                  reinterpret_cast<void**>(parent));
            // An empty result means the oleacc function was not available; otherwise its own
            // HRESULT is passed on.
            return made ? *made : E_FAIL;
        }
        // For an element at the top of the tree ParentElementOf gives null, which Make turns into
        // the client area's object.
        return Make(ParentElementOf(self.control), parent);
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) noexcept override {
        if (count == nullptr) return E_POINTER;
        *count = 0;
        Target self;
        if (HRESULT hr = Resolve(CHILDID_SELF_VARIANT(), self); FAILED(hr)) return hr;
        *count = static_cast<long>(ChildrenOf(*self.manager, self.control).size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** result) noexcept override {
        if (result == nullptr) return E_POINTER;
        *result = nullptr;
        // CHILDID_SELF names no child, only the object the caller already holds. Positions and
        // negated ids both go on to Resolve.
        if (child.vt != VT_I4 || child.lVal == CHILDID_SELF) return E_INVALIDARG;
        Target target;
        if (HRESULT hr = Resolve(child, target); FAILED(hr)) return hr;
        return Make(target.control, result);
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) noexcept override {
        if (name == nullptr) return E_POINTER;
        *name = nullptr;
        Target target;
        if (HRESULT hr = Resolve(child, target); FAILED(hr)) return hr;
        std::wstring text;
        if (target.control == nullptr) {
            HWND window = target.manager->GetPaintWindow();
            // One character more than the title, for the zero GetWindowTextW writes. The second
            // resize cuts the string to what was copied: "Demo" needs a buffer of 5 and ends with
            // a length of 4.
            text.resize(static_cast<size_t>(::GetWindowTextLengthW(window)) + 1);
            text.resize(static_cast<size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
        } else {
            text = NameOf(target.control);
        }
        if (text.empty()) return S_FALSE;
        *name = MakeBstr(text);
        return *name != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) noexcept override {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        Target target;
        if (HRESULT hr = Resolve(child, target); FAILED(hr)) return hr;
        std::wstring text;
        // A level of 40 is read as "40%". For the client area the control is null, both casts give
        // null, and the answer is that there is no value.
        if (auto* slider = dynamic_cast<CSliderUI*>(target.control)) {
            text = std::to_wstring(slider->GetValue()) + L"%";
        } else if (auto* edit = dynamic_cast<CEditUI*>(target.control)) {
            if (edit->IsPasswordMode()) return E_ACCESSDENIED;  // what is typed stays unread
            // An empty field still succeeds, with an empty string: it has a value, unlike a button
            // or a label.
            text = edit->GetText().str();
        } else {
            return S_FALSE;
        }
        *value = MakeBstr(text);
        return *value != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) noexcept override {
        if (text == nullptr) return E_POINTER;
        *text = nullptr;
        Target target;
        if (HRESULT hr = Resolve(child, target); FAILED(hr)) return hr;
        // A control's tooltip says more than its name (why it is unavailable, for one); a tooltip
        // that is the name already is not read twice.
        const std::wstring description = DescriptionOf(target.control);
        if (description.empty()) return S_FALSE;
        *text = MakeBstr(description);
        return *text != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) noexcept override {
        if (role == nullptr) return E_POINTER;
        MakeEmpty(role);
        Target target;
        if (HRESULT hr = Resolve(child, target); FAILED(hr)) return hr;
        role->vt = VT_I4;
        role->lVal = target.control == nullptr ? ROLE_SYSTEM_CLIENT : RoleOf(target.control);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) noexcept override {
        if (state == nullptr) return E_POINTER;
        MakeEmpty(state);
        Target target;
        if (HRESULT hr = Resolve(child, target); FAILED(hr)) return hr;
        state->vt = VT_I4;
        state->lVal = StateOf(target);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* text) noexcept override { return NoText(child, text); }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) noexcept override {
        if (topic != nullptr) *topic = 0;
        return NoText(child, file);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* text) noexcept override {
        return NoText(child, text);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) noexcept override {
        if (focus == nullptr) return E_POINTER;
        MakeEmpty(focus);
        Target self;
        if (HRESULT hr = Resolve(CHILDID_SELF_VARIANT(), self); FAILED(hr)) return hr;
        HWND window = self.manager->GetPaintWindow();
        HWND focused = ::GetFocus();
        // Child windows count too, because a text field's native EDIT holds the keyboard itself
        // while the user types. GetFocus sees only the calling thread's message queue, so this
        // depends on running on the window's thread.
        if (focused != window && !::IsChild(window, focused)) {
            return S_FALSE;  // the window does not have the keyboard
        }
        CControlUI* element = FocusedElement(*self.manager);
        if (element == nullptr || element == self.control) {
            focus->vt = VT_I4;
            focus->lVal = CHILDID_SELF;
            return S_OK;
        }
        // The type may be set before Make runs, since Make clears the pointer first: a failure
        // leaves a null pointer in the variant, not a stray one.
        focus->vt = VT_DISPATCH;
        return Make(element, &focus->pdispVal);
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) noexcept override {
        if (selection == nullptr) return E_POINTER;
        MakeEmpty(selection);
        Target self;
        if (HRESULT hr = Resolve(CHILDID_SELF_VARIANT(), self); FAILED(hr)) return hr;
        auto* list = dynamic_cast<CListUI*>(self.control);
        // Only a list has a selection. When no row is chosen, the current index is expected to
        // give null from GetItemAt, and the caller learns that nothing is selected.
        if (list == nullptr || list->GetItemAt(list->GetCurSel()) == nullptr) return S_FALSE;
        selection->vt = VT_DISPATCH;
        return Make(list->GetItemAt(list->GetCurSel()), &selection->pdispVal);
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) noexcept override {
        if (action == nullptr) return E_POINTER;
        *action = nullptr;
        Target target;
        if (HRESULT hr = Resolve(child, target); FAILED(hr)) return hr;
        const auto* check = dynamic_cast<CCheckBoxUI*>(target.control);
        // The text names what the action would do next, so a checked box offers "Uncheck". Rows
        // are tested first, and a check box before the button it derives from, which would
        // otherwise read "Press".
        const wchar_t* text = IsRow(target.control) ? L"Select"
                              : check != nullptr ? (check->IsChecked() ? L"Uncheck" : L"Check")
                              : dynamic_cast<CButtonUI*>(target.control) != nullptr ? L"Press" : nullptr;
        if (text == nullptr) return S_FALSE;
        *action = MakeBstr(text);
        return *action != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) noexcept override {
        Target target;
        if (HRESULT hr = Resolve(child, target); FAILED(hr)) return hr;
        if (target.control == nullptr || !target.control->IsVisible() || !target.control->IsEnabled()) {
            return E_INVALIDARG;
        }
        // Selection is looked at before focus: when a caller sets both flags, the call ends here
        // with the action posted.
        if ((flags & SELFLAG_TAKESELECTION) != 0) {
            if (!IsRow(target.control)) return E_INVALIDARG;
            return PostAction(target);
        }
        if ((flags & SELFLAG_TAKEFOCUS) != 0) {
            // The focus belongs to the list, not to its rows, so a request for a row goes to the
            // list. Edits are accepted even when they are no tab stop.
            CControlUI* focusable = IsRow(target.control) ? target.control->GetParent() : target.control;
            if (!focusable->IsTabStop() && dynamic_cast<CEditUI*>(focusable) == nullptr) return S_FALSE;
            focusable->SetFocus();
            return S_OK;
        }
        return E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height, VARIANT child) noexcept override {
        if (left == nullptr || top == nullptr || width == nullptr || height == nullptr) return E_POINTER;
        *left = *top = *width = *height = 0;
        Target target;
        if (HRESULT hr = Resolve(child, target); FAILED(hr)) return hr;
        RECT rect = ScreenRect(target);
        *left = rect.left;
        *top = rect.top;
        *width = rect.right - rect.left;
        *height = rect.bottom - rect.top;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) noexcept override {
        if (end == nullptr) return E_POINTER;
        MakeEmpty(end);
        Target target;
        if (HRESULT hr = Resolve(start, target); FAILED(hr)) return hr;
        CControlUI* found = nullptr;
        if (direction == NAVDIR_FIRSTCHILD || direction == NAVDIR_LASTCHILD) {
            auto children = ChildrenOf(*target.manager, target.control);
            if (children.empty()) return S_FALSE;
            found = direction == NAVDIR_FIRSTCHILD ? children.front() : children.back();
        } else if (direction == NAVDIR_NEXT || direction == NAVDIR_PREVIOUS) {
            if (target.control == nullptr) return S_FALSE;  // the window's siblings are the system's
            // Siblings are the child list of the element above; with none above, they are the
            // client area's. A control missing from it, such as a hidden one, ends the search
            // before the iterator is moved, and the first and last sibling answer S_FALSE instead
            // of stepping past the ends.
            auto siblings = ChildrenOf(*target.manager, ParentElementOf(target.control));
            auto it = std::find(siblings.begin(), siblings.end(), target.control);
            if (it == siblings.end()) return S_FALSE;
            if (direction == NAVDIR_NEXT) {
                if (++it == siblings.end()) return S_FALSE;
            } else {
                if (it == siblings.begin()) return S_FALSE;
                --it;
            }
            found = *it;
        } else {
            // Directions by screen position, such as left or up, are not offered; only the tree's
            // order is.
            return E_NOTIMPL;
        }
        end->vt = VT_DISPATCH;
        return Make(found, &end->pdispVal);
    }
    HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* result) noexcept override {
        if (result == nullptr) return E_POINTER;
        MakeEmpty(result);
        Target self;
        if (HRESULT hr = Resolve(CHILDID_SELF_VARIANT(), self); FAILED(hr)) return hr;
        POINT pt{x, y};
        if (!::PtInRect(&self.screen, pt)) return S_FALSE;
        // Goes down one level per round into the first child that contains the point and stops
        // when none does, leaving the deepest element. Where siblings overlap, the earlier one in
        // the tree wins.
        CControlUI* at = self.control;
        for (bool deeper = true; deeper;) {
            deeper = false;
            for (CControlUI* child : ChildrenOf(*self.manager, at)) {
                // The client rectangle can stay empty here: ScreenRect reads it only when the
                // control is null, and a child never is.
                RECT rect = ScreenRect(Target{self.manager, child, {}});
                if (::PtInRect(&rect, pt)) {
                    at = child;
                    deeper = true;
                    break;
                }
            }
        }
        if (at == self.control) {
            result->vt = VT_I4;
            result->lVal = CHILDID_SELF;
            return S_OK;
        }
        result->vt = VT_DISPATCH;
        return Make(at, &result->pdispVal);
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) noexcept override {
        Target target;
        if (HRESULT hr = Resolve(child, target); FAILED(hr)) return hr;
        // A check box passes as a button. The client area has a null control, fails both tests and
        // so never reaches the calls below.
        if (!IsRow(target.control) && dynamic_cast<CButtonUI*>(target.control) == nullptr) {
            return DISP_E_MEMBERNOTFOUND;
        }
        if (!target.control->IsVisible() || !target.control->IsEnabled()) return E_FAIL;
        return PostAction(target);
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) noexcept override { return DISP_E_MEMBERNOTFOUND; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) noexcept override { return DISP_E_MEMBERNOTFOUND; }

private:
    struct Target {
        CPaintManagerUI* manager = nullptr;
        CControlUI* control = nullptr;  // null: the client area
        RECT screen{};                  // the client area on screen (Resolve fills it)
    };

    // For the methods that take no child argument: it lets them go through the same Resolve as the
    // others.
    static VARIANT CHILDID_SELF_VARIANT() noexcept {
        VARIANT self;
        MakeEmpty(&self);
        self.vt = VT_I4;
        self.lVal = CHILDID_SELF;
        return self;
    }

    // This element or the one `child` names; an error once its control or window is gone.
    HRESULT Resolve(const VARIANT& child, Target& target) const noexcept {
        CPaintManagerUI* manager = connection_->manager;
        // The first gate for a call: after Disconnect, or while there is no window, nothing below
        // may touch the manager.
        if (manager == nullptr || manager->GetPaintWindow() == nullptr) return RPC_E_DISCONNECTED;
        target.manager = manager;
        HWND window = manager->GetPaintWindow();
        RECT client{};
        ::GetClientRect(window, &client);
        ::MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
        target.screen = client;
        // Id 0 leaves the control null, which stands for the client area throughout this class.
        // Any other id is looked up anew, and a control that no longer exists ends the call.
        if (id_ != 0) {
            target.control = manager->FindControlByAccessibleId(id_);
            if (target.control == nullptr) return RPC_E_DISCONNECTED;
        }
        if (child.vt != VT_I4) return E_INVALIDARG;
        if (child.lVal == CHILDID_SELF) return S_OK;
        // Positions count from 1 in the current child list: with three children, 3 gives index 2
        // and 4 is refused. They shift when a control is shown or hidden, which ids do not.
        if (child.lVal > 0) {
            auto children = ChildrenOf(*manager, target.control);
            if (static_cast<size_t>(child.lVal) > children.size()) return E_INVALIDARG;
            target.control = children[static_cast<size_t>(child.lVal) - 1];
            return S_OK;
        }
        CControlUI* named = manager->FindControlByAccessibleId(static_cast<UINT>(-child.lVal));
        // Refuses ids of layouts and of parts inside a row, which are not elements of their own.
        // Visibility is not tested here, so a hidden control can still be asked about, and StateOf
        // marks it invisible.
        if (named == nullptr || ElementOf(named) != named) return E_INVALIDARG;
        target.control = named;
        return S_OK;
    }

    // Hands out a new object for the control, or for the client area when it is null. The count a
    // new Element starts with is the caller's reference, so there is no AddRef here.
    HRESULT Make(CControlUI* control, IDispatch** result) const noexcept {
        *result = nullptr;
        auto* element = new (std::nothrow) Element(connection_, control != nullptr ? control->GetAccessibleId() : 0);
        if (element == nullptr) return E_OUTOFMEMORY;
        *result = element;
        return S_OK;
    }

    // For properties no element has. The target is still resolved, so a vanished control or a bad
    // child number gives its error and not a plain "none".
    HRESULT NoText(const VARIANT& child, BSTR* text) const noexcept {
        if (text == nullptr) return E_POINTER;
        *text = nullptr;
        Target target;
        HRESULT hr = Resolve(child, target);
        return FAILED(hr) ? hr : S_FALSE;
    }

    // The control must not be null; both callers have ruled that out. Its id is posted instead of
    // its pointer, because the control may be gone by the time the message is handled.
    HRESULT PostAction(const Target& target) const noexcept {
        // Run on the window's thread after this call returns: a click may open a message box.
        if (!::PostMessageW(target.manager->GetPaintWindow(), DefaultActionMessage(), target.control->GetAccessibleId(), 0)) {
            return HRESULT_FROM_WIN32(::GetLastError());
        }
        return S_OK;
    }

    // Control positions are relative to the window's client area and are moved to screen
    // coordinates here. For the client area itself, Resolve has already done this.
    static RECT ScreenRect(const Target& target) noexcept {
        if (target.control == nullptr) return target.screen;
        RECT rect = target.control->GetPos();
        ::MapWindowPoints(target.manager->GetPaintWindow(), nullptr, reinterpret_cast<POINT*>(&rect), 2);
        return rect;
    }

    // A list with a chosen row reports that row, since the list holds the focus on the row's
    // behalf. Null means that nothing has the focus, or that what has it is no element.
    static CControlUI* FocusedElement(CPaintManagerUI& manager) noexcept {
        CControlUI* focus = manager.GetFocus();
        if (auto* list = dynamic_cast<CListUI*>(focus); list != nullptr && list->GetItemAt(list->GetCurSel()) != nullptr) {
            return list->GetItemAt(list->GetCurSel());
        }
        return ElementOf(focus);
    }

    static LONG StateOf(const Target& target) noexcept {
        HWND window = target.manager->GetPaintWindow();
        HWND focused = ::GetFocus();
        const bool windowHasFocus = focused == window || ::IsChild(window, focused);
        CControlUI* control = target.control;
        if (control == nullptr) {
            return STATE_SYSTEM_FOCUSABLE | (windowHasFocus ? STATE_SYSTEM_FOCUSED : 0) |
                   (::IsWindowVisible(window) ? 0 : STATE_SYSTEM_INVISIBLE);
        }
        LONG state = 0;
        if (!control->IsVisible()) state |= STATE_SYSTEM_INVISIBLE;
        if (!control->IsEnabled()) state |= STATE_SYSTEM_UNAVAILABLE;
        if (IsRow(control)) {
            auto* list = static_cast<CListUI*>(control->GetParent());
            state |= STATE_SYSTEM_SELECTABLE | STATE_SYSTEM_FOCUSABLE;
            if (list->GetItemAt(list->GetCurSel()) == control) {
                state |= STATE_SYSTEM_SELECTED;
                // The row counts as focused only while it is chosen, its list has the focus and
                // the window has the keyboard.
                if (windowHasFocus && list->IsFocused()) state |= STATE_SYSTEM_FOCUSED;
            }
            return state;
        }
        auto* edit = dynamic_cast<CEditUI*>(control);
        // A disabled or hidden control is not offered as focusable, though the focused state is
        // judged separately.
        if (control->IsTabStop() || edit != nullptr) {
            if (control->IsEnabled() && control->IsVisible()) state |= STATE_SYSTEM_FOCUSABLE;
            if (windowHasFocus && control->IsFocused()) state |= STATE_SYSTEM_FOCUSED;
        }
        if (const auto* check = dynamic_cast<CCheckBoxUI*>(control); check != nullptr && check->IsChecked()) {
            state |= STATE_SYSTEM_CHECKED;
        }
        if (edit != nullptr) {
            if (edit->IsPasswordMode()) state |= STATE_SYSTEM_PROTECTED;
            if (edit->IsReadOnly()) state |= STATE_SYSTEM_READONLY;
        } else if (dynamic_cast<CButtonUI*>(control) == nullptr && dynamic_cast<CListUI*>(control) == nullptr) {
            // Labels, pictures and level bars only show something, so they are read-only. Buttons
            // and lists are left out because the user can act on them.
            state |= STATE_SYSTEM_READONLY;
        }
        return state;
    }

    // Starts at 1, the reference of whoever creates the object. It is atomic because COM allows
    // AddRef and Release from different threads.
    std::atomic<ULONG> references_{1};
    std::shared_ptr<Connection> connection_;
    UINT id_;
};

}  // namespace

Bridge::Bridge(CPaintManagerUI& manager) noexcept : connection_(std::make_shared<Connection>()) {
    // A bare pointer: the manager must outlive this Bridge, or Disconnect must run before the
    // manager goes.
    connection_->manager = &manager;
}

Bridge::~Bridge() { Disconnect(); }

bool Bridge::HandleGetObject(WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept {
    // OBJID_CLIENT is the negative number 0xFFFFFFFC. In 64-bit code it may arrive with or without
    // its sign carried into the upper half, and cutting it to 32 bits first makes both forms
    // compare equal.
    if (static_cast<LONG>(static_cast<DWORD>(lParam)) != OBJID_CLIENT || connection_->manager == nullptr) {
        return false;
    }
    const OleAcc& oleacc = OleAccLibrary();
    if (!oleacc.lresultFromObject.available()) {
        return false;  // the system's own description of the window stays
    }
    if (root_ == nullptr) {
        // The root is made on the first request and reused for later ones. root_ keeps the
        // reference it was created with until Disconnect.
        root_ = new (std::nothrow) Element(connection_, 0);
        if (root_ == nullptr) {
            return false;
        }
    }
    auto answer = oleacc.lresultFromObject(__uuidof(IAccessible), wParam, root_);
    // The value is either an error code or the answer for the window message, so it is tested as
    // an HRESULT before it is passed on.
    if (!answer || FAILED(static_cast<HRESULT>(*answer))) {
        return false;
    }
    result = *answer;
    return true;
}

void Bridge::Disconnect() noexcept {
    // Cleared before anything else, so a call that comes in during the teardown gets an error
    // instead of a manager on its way out. A second run, as from the destructor, finds root_ null
    // and does nothing more.
    connection_->manager = nullptr;
    if (root_ != nullptr) {
        base::ComPtr<IAccessible> root(root_);
        root_ = nullptr;
        // Readers in other processes hold proxies: they get an error instead of waiting.
        (void)::CoDisconnectObject(root.get(), 0);
    }
}

}  // namespace accessible
}  // namespace DuiLib
