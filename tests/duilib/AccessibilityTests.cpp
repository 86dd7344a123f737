// The test window as a screen reader sees it: the IAccessible tree that WM_GETOBJECT hands out
// (through oleacc's AccessibleObjectFromWindow, as readers ask), its elements' roles, names,
// states, values and places, their default actions, the WinEvents the toolkit raises, the
// focus ring and high contrast.

#include "AccessibleText.h"
#include "TestWindow.h"

#include "base/ComPtr.h"

#include <gtest/gtest.h>

#include <ole2.h>
#include <oleacc.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

using namespace DuiLib;
using duilib_test::Centre;
using duilib_test::Pump;
using duilib_test::TestWindow;

namespace {

using testsupport::Self;
using testsupport::TakeBstr;

// An owned COM reference of the test.
template <typename T>
using Ref = base::ComPtr<T>;

// Looks at the test window from outside, as assistive software does. The helpers turn IAccessible
// calls into plain values, with a marker value for a failed call, and Children and FromWindow walk
// the tree from the window's root element. Each test gets a fresh window and root from the
// fixture, changes controls through the toolkit or by simulated input, pumps messages, and
// compares what the elements, the recorded WinEvents or the painted pixels then say. Events name a
// control by a negative child id, which ChildIdOf computes and NameFromEvent resolves back to an
// element.
std::wstring Name(IAccessible* element) {
    BSTR name = nullptr;
    return SUCCEEDED(element->get_accName(Self(), &name)) ? TakeBstr(name) : L"(error)";
}
// A role may also come as a string, so anything but an integer counts as a failure and gives -1,
// which is no role constant.
LONG Role(IAccessible* element) {
    VARIANT role;
    ::VariantInit(&role);
    return SUCCEEDED(element->get_accRole(Self(), &role)) && role.vt == VT_I4 ? role.lVal : -1;
}
// A failure gives -1, in which each bit is set, so a check that some state is absent fails on it.
LONG State(IAccessible* element) {
    VARIANT state;
    ::VariantInit(&state);
    return SUCCEEDED(element->get_accState(Self(), &state)) && state.vt == VT_I4 ? state.lVal : -1;
}
// accLocation reports a width and a height, while the tests compare edges: x 10 with width 30
// becomes left 10, right 40. A failed call gives an empty rectangle at -1, -1.
RECT Location(IAccessible* element) {
    long x = 0, y = 0, w = 0, h = 0;
    if (FAILED(element->accLocation(&x, &y, &w, &h, Self()))) return RECT{-1, -1, -1, -1};
    return RECT{x, y, x + w, y + h};
}

// The children as AccessibleChildren hands them to readers, each as its own element.
std::vector<Ref<IAccessible>> Children(IAccessible* parent) {
    std::vector<Ref<IAccessible>> result;
    long count = 0;
    // An error and a parent without children both come back as an empty vector, so callers check
    // the size before they index into it.
    if (FAILED(parent->get_accChildCount(&count)) || count <= 0) return result;
    std::vector<VARIANT> children(static_cast<size_t>(count));
    long obtained = 0;
    if (FAILED(::AccessibleChildren(parent, 0, count, children.data(), &obtained))) return result;
    // Fewer children may be obtained than were counted, so the loop stops at what was really
    // filled in.
    for (long i = 0; i < obtained; ++i) {
        VARIANT& child = children[static_cast<size_t>(i)];
        if (child.vt == VT_DISPATCH && child.pdispVal != nullptr) {
            Ref<IAccessible> element;
            // QueryInterface takes a reference of its own, which the result keeps; the one
            // AccessibleChildren put in the variant is released by the VariantClear below.
            child.pdispVal->QueryInterface(__uuidof(IAccessible), reinterpret_cast<void**>(element.put()));
            result.push_back(std::move(element));
        }
        ::VariantClear(&child);
    }
    return result;
}

Ref<IAccessible> FromWindow(HWND hwnd) {
    Ref<IAccessible> root;
    HRESULT hr = ::AccessibleObjectFromWindow(hwnd, OBJID_CLIENT, __uuidof(IAccessible), reinterpret_cast<void**>(root.put()));
    // A fatal assertion cannot be used in a function that returns a value. The caller gets a null
    // reference on failure, and SetUp stops the test on it.
    EXPECT_EQ(hr, S_OK);
    return root;
}

// mustHave and mustNotHave are masks of STATE_SYSTEM bits; 0 in either asks for nothing, and a bit
// named in neither is left unchecked.
struct Expected {
    std::wstring name;
    LONG role;
    LONG mustHave;
    LONG mustNotHave;
};

// Recorded WinEvents of this thread's hook.
struct WinEventRecord {
    DWORD event;
    HWND hwnd;
    LONG object;
    LONG child;
};
// Global because a WinEvent callback is given no pointer of the caller's through which it could
// reach the fixture.
std::vector<WinEventRecord> g_events;

// With an out-of-context hook this runs on the thread that set the hook, while that thread handles
// messages. Recorder and tests therefore share one thread, and the vector needs no lock.
void CALLBACK RecordWinEvent(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG object, LONG child, DWORD, DWORD) {
    g_events.push_back({event, hwnd, object, child});
}

// Holds what each test needs afresh: a COM apartment, the window and its root element. The event
// hook is left to the tests that call Hook, since most have no use for it.
class AccessibilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A reader's thread, and the window's, live in an apartment (the client enters one at start).
        apartment_ = ::CoInitialize(nullptr);
        window_ = duilib_test::OpenWindow(L"test_window.xml");
        ASSERT_NE(window_, nullptr) << "the test window could not be created (is DISPLAY set?)";
        hwnd_ = window_->GetHWND();
        // Places are computed before the tree is first asked, so that locations and hit tests have
        // real rectangles to work with.
        pm().UpdateLayout();
        root_ = FromWindow(hwnd_);
        ASSERT_NE(root_.get(), nullptr);
    }
    void TearDown() override {
        // The order matters: the root element is released while the apartment still exists, and
        // the hook goes before the window closes so that closing records nothing. The name
        // resolver is set for the whole toolkit, not for one window, so it is reset here or it
        // would reach the next test.
        root_.reset();
        if (hook_ != nullptr) ::UnhookWinEvent(hook_);
        SetAccessibleNameResolver(nullptr);
        duilib_test::CloseWindow(hwnd_);
        // CoInitialize also succeeds, with S_FALSE, when the thread is already in an apartment,
        // and that call needs its CoUninitialize as well. The initial E_FAIL keeps this from
        // running without a matching call.
        if (SUCCEEDED(apartment_)) ::CoUninitialize();
    }

    CPaintManagerUI& pm() { return window_->pm(); }
    CControlUI* Find(const wchar_t* name) { return pm().FindControl(name); }

    void Hook() {
        g_events.clear();
        // Listens to this process on all its threads (thread id 0) and over the full range of
        // events. EventsFor does the narrowing to one event and this window.
        hook_ = ::SetWinEventHook(EVENT_MIN, EVENT_MAX, nullptr, &RecordWinEvent, ::GetCurrentProcessId(), 0,
                                  WINEVENT_OUTOFCONTEXT);
        ASSERT_NE(hook_, nullptr);
    }
    // Events of one kind for this window, as child ids.
    std::vector<LONG> EventsFor(DWORD event) {
        // Out-of-context events wait in the message queue, so they are recorded only once messages
        // are pumped. The record is not cleared here: repeated calls see earlier events again
        // until the test empties g_events.
        Pump(60);
        std::vector<LONG> children;
        for (const WinEventRecord& record : g_events) {
            if (record.event == event && record.hwnd == hwnd_ && record.object == OBJID_CLIENT) {
                children.push_back(record.child);
            }
        }
        return children;
    }
    // A control whose accessible id is 7 is child -7. Zero is CHILDID_SELF, the window's own
    // element, and positive numbers are commonly a child's ordinal, so negative ones collide with
    // neither.
    static LONG ChildIdOf(CControlUI* control) { return -static_cast<LONG>(control->GetAccessibleId()); }
    // The element a reader gets for an event's child id.
    std::wstring NameFromEvent(LONG child) {
        Ref<IAccessible> element;
        VARIANT id;
        ::VariantInit(&id);
        // A reader gets no element, or an element that answers an error, once the control is gone.
        if (FAILED(::AccessibleObjectFromEvent(hwnd_, OBJID_CLIENT, child, element.put(), &id))) return L"(gone)";
        BSTR name = nullptr;
        // The element and the id handed back belong together: the object may be a parent that
        // answers for the child, so the name is asked with that id and not with Self().
        std::wstring result = SUCCEEDED(element->get_accName(id, &name)) ? TakeBstr(name) : L"(gone)";
        ::VariantClear(&id);
        return result;
    }

    void CheckChildren(IAccessible* parent, const std::vector<Expected>& expected) {
        auto children = Children(parent);
        std::vector<std::wstring> names;
        for (auto& child : children) names.push_back(Name(child.get()));
        std::vector<std::wstring> expectedNames;
        for (const Expected& e : expected) expectedNames.push_back(e.name);
        // Comparing all names at once shows the whole list when a child is missing, extra or out
        // of order. It also guarantees equal sizes, without which the loop below could index past
        // the end. A failure here leaves this helper but not the test that called it.
        ASSERT_EQ(names, expectedNames);
        for (size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(testing::PrintToString(expected[i].name));
            EXPECT_EQ(Role(children[i].get()), expected[i].role);
            LONG state = State(children[i].get());
            // Compared with the mask itself, not with zero, so that all the bits are required:
            // with focusable and protected asked for, a field that is merely focusable fails.
            EXPECT_EQ(state & expected[i].mustHave, expected[i].mustHave);
            EXPECT_EQ(state & expected[i].mustNotHave, 0);
        }
    }

    TestWindow* window_ = nullptr;
    HWND hwnd_ = nullptr;
    Ref<IAccessible> root_;
    HWINEVENTHOOK hook_ = nullptr;
    HRESULT apartment_ = E_FAIL;
};

constexpr LONG kFocusable = STATE_SYSTEM_FOCUSABLE;
constexpr LONG kOff = STATE_SYSTEM_UNAVAILABLE;
constexpr LONG kHidden = STATE_SYSTEM_INVISIBLE;
constexpr LONG kProtected = STATE_SYSTEM_PROTECTED;

TEST_F(AccessibilityTest, TheTreeHoldsTheVisibleControlsOfTheShownPage) {
    EXPECT_EQ(Role(root_.get()), ROLE_SYSTEM_CLIENT);
    EXPECT_EQ(State(root_.get()) & kHidden, 0);
    // Layouts, the spring and the hidden button are no elements; the pages not shown are absent.
    CheckChildren(root_.get(), {
        {L"Product logo", ROLE_SYSTEM_GRAPHIC, STATE_SYSTEM_READONLY, kFocusable},
        {L"Toolkit test · 工具包测试 · テスト", ROLE_SYSTEM_STATICTEXT, 0, kFocusable},
        {L"Close", ROLE_SYSTEM_PUSHBUTTON, 0, kOff | kFocusable},  // not a tab stop; named by its tooltip
        {L"", ROLE_SYSTEM_LIST, kFocusable, kOff},
        {L"Sign in", ROLE_SYSTEM_STATICTEXT, 0, kFocusable},
        {L"User name", ROLE_SYSTEM_TEXT, kFocusable, kProtected},
        {L"Password", ROLE_SYSTEM_TEXT, kFocusable | kProtected, 0},
        {L"", ROLE_SYSTEM_PROGRESSBAR, 0, kFocusable},
        {L"Disabled", ROLE_SYSTEM_PUSHBUTTON, kOff, kFocusable},
        {L"OK", ROLE_SYSTEM_PUSHBUTTON, kFocusable, kOff},
        {L"Log in", ROLE_SYSTEM_PUSHBUTTON, kFocusable, kOff},
        {L"Ready", ROLE_SYSTEM_STATICTEXT, 0, kFocusable},
    });
    // Another page: its own controls replace the first page's.
    ASSERT_TRUE(static_cast<CTabLayoutUI*>(Find(L"tabs"))->SelectItem(1));
    Find(L"hidden_btn")->SetVisible(true);  // on the page not shown: still not in the tree
    // Lets the page change and the new visibility settle before the tree is read again.
    Pump();
    CheckChildren(root_.get(), {
        {L"Product logo", ROLE_SYSTEM_GRAPHIC, 0, 0},
        {L"Toolkit test · 工具包测试 · テスト", ROLE_SYSTEM_STATICTEXT, 0, 0},
        {L"Close", ROLE_SYSTEM_PUSHBUTTON, 0, 0},
        {L"", ROLE_SYSTEM_LIST, 0, 0},
        {L"Second page", ROLE_SYSTEM_STATICTEXT, 0, 0},
        {L"Next", ROLE_SYSTEM_PUSHBUTTON, kFocusable, 0},
        {L"Ready", ROLE_SYSTEM_STATICTEXT, 0, 0},
    });
}

TEST_F(AccessibilityTest, LocationsAreTheControlsOnScreenAndHitTestsFindThem) {
    auto children = Children(root_.get());
    // Control names in the order of the tree's children, so that index i means the same control in
    // both. The two unnamed elements, the list and the level bar, can be told apart by this
    // position alone.
    const wchar_t* names[] = {L"logo", L"title", L"closebtn", L"list", L"heading", L"user_edit", L"pass_edit",
                              L"level", L"disabled_btn", L"ok_btn", L"login_btn", L"status"};
    ASSERT_EQ(children.size(), std::size(names));
    for (size_t i = 0; i < children.size(); ++i) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(names[i])));
        // GetPos is in client coordinates, whereas accLocation and accHitTest use the screen's.
        // Mapping the rectangle as two points moves both of its corners.
        RECT expected = Find(names[i])->GetPos();
        ::MapWindowPoints(hwnd_, nullptr, reinterpret_cast<POINT*>(&expected), 2);
        RECT actual = Location(children[i].get());
        EXPECT_TRUE(::EqualRect(&actual, &expected));
        // A reader's pointer over the control finds that element.
        VARIANT hit;
        ::VariantInit(&hit);
        // The middle of the control is asked for, away from edges shared with a neighbour: left 20
        // and right 60 give x 40.
        ASSERT_EQ(root_->accHitTest((expected.left + expected.right) / 2, (expected.top + expected.bottom) / 2, &hit), S_OK);
        ASSERT_EQ(hit.vt, VT_DISPATCH);
        Ref<IAccessible> found;
        hit.pdispVal->QueryInterface(__uuidof(IAccessible), reinterpret_cast<void**>(found.put()));
        ::VariantClear(&hit);
        EXPECT_EQ(Name(found.get()), Name(children[i].get()));
    }
    RECT client{};
    ::GetClientRect(hwnd_, &client);
    ::MapWindowPoints(hwnd_, nullptr, reinterpret_cast<POINT*>(&client), 2);
    RECT whole = Location(root_.get());
    EXPECT_TRUE(::EqualRect(&whole, &client));
}

TEST_F(AccessibilityTest, ValuesOfSlidersAndFieldsButNeverOfPasswords) {
    auto children = Children(root_.get());
    ASSERT_EQ(children.size(), 12u);
    // The positions follow the first page's order, as CheckChildren sees it above: 5 is the user
    // name, 6 the password, 7 the level bar. The size check guards these indexes.
    IAccessible* user = children[5].get();
    IAccessible* password = children[6].get();
    IAccessible* level = children[7].get();
    const std::wstring secret = L"s3cretPW";
    duilib_test::TypeText(static_cast<CEditUI*>(Find(L"user_edit"))->GetNativeWindow(), L"alice");
    duilib_test::TypeText(static_cast<CEditUI*>(Find(L"pass_edit"))->GetNativeWindow(), secret);
    Pump();
    // Shows that the password really arrived in the control. Without this, the checks below would
    // also pass on an empty field.
    ASSERT_EQ(static_cast<CEditUI*>(Find(L"pass_edit"))->GetText(), secret.c_str());

    BSTR value = nullptr;
    ASSERT_EQ(level->get_accValue(Self(), &value), S_OK);
    EXPECT_EQ(TakeBstr(value), L"40%");
    ASSERT_EQ(user->get_accValue(Self(), &value), S_OK);
    EXPECT_EQ(TakeBstr(value), L"alice");
    // The variable still holds the pointer already given to TakeBstr, so it is cleared for the
    // null check after the refused call to mean something.
    value = nullptr;
    EXPECT_EQ(password->get_accValue(Self(), &value), E_ACCESSDENIED);
    EXPECT_EQ(value, nullptr);
    // No text a reader can ask for carries the password.
    using Getter = HRESULT (STDMETHODCALLTYPE IAccessible::*)(VARIANT, BSTR*);
    // All six share one signature, so a single loop can try them. Their results are ignored,
    // because an element may lack a help text or a shortcut; what counts is the text that comes
    // out.
    const Getter getters[] = {&IAccessible::get_accName, &IAccessible::get_accValue, &IAccessible::get_accDescription,
                              &IAccessible::get_accHelp, &IAccessible::get_accKeyboardShortcut,
                              &IAccessible::get_accDefaultAction};
    for (Getter getter : getters) {
        BSTR text = nullptr;
        (void)(password->*getter)(Self(), &text);
        // Searching for the beginning of the password also catches a text that carries just a part
        // of it.
        EXPECT_EQ(TakeBstr(text).find(L"s3cret"), std::wstring::npos);
    }
    // Refusing the value must not cost the field its name or its protected state, which tell a
    // user what to type there.
    EXPECT_EQ(Name(password), L"Password");
    EXPECT_NE(State(password) & kProtected, 0);
}

TEST_F(AccessibilityTest, DefaultActionsClickButtonsAndChooseRows) {
    auto* list = static_cast<CListUI*>(Find(L"list"));
    const wchar_t* rowNames[] = {L"First drive", L"第二个驱动器"};
    for (const wchar_t* rowName : rowNames) {
        CDialogBuilder builder;
        CControlUI* row = builder.Create(L"test_row.xml", nullptr, nullptr, &pm());
        ASSERT_NE(row, nullptr);
        // Searched for below this row, since each row made from the template has a control of the
        // same name.
        pm().FindSubControlByName(row, L"RowName")->SetText(rowName);
        ASSERT_TRUE(list->Add(row));
    }
    pm().UpdateLayout();
    auto children = Children(root_.get());
    ASSERT_EQ(children.size(), 12u);
    IAccessible* listElement = children[3].get();
    CheckChildren(listElement, {
        {L"First drive", ROLE_SYSTEM_LISTITEM, STATE_SYSTEM_SELECTABLE, STATE_SYSTEM_SELECTED},
        {L"第二个驱动器", ROLE_SYSTEM_LISTITEM, STATE_SYSTEM_SELECTABLE, STATE_SYSTEM_SELECTED},
    });
    auto rows = Children(listElement);
    ASSERT_EQ(rows.size(), 2u);

    BSTR action = nullptr;
    ASSERT_EQ(rows[1]->get_accDefaultAction(Self(), &action), S_OK);
    EXPECT_EQ(TakeBstr(action), L"Select");
    ASSERT_EQ(rows[1]->accDoDefaultAction(Self()), S_OK);
    EXPECT_TRUE(window_->NotesOf(L"itemclick").empty());  // the click runs once the call has returned
    Pump();
    auto itemClicks = window_->NotesOf(L"itemclick");
    ASSERT_EQ(itemClicks.size(), 1u);
    // The action must reach the second row itself, so the notifying control is compared with the
    // list's item and not just counted.
    EXPECT_EQ(itemClicks[0].control, list->GetItemAt(1));
    EXPECT_EQ(list->GetCurSel(), 1);
    // These elements were fetched before the click, which shows that a held element reports the
    // current state and not one stored when it was made.
    EXPECT_NE(State(rows[1].get()) & STATE_SYSTEM_SELECTED, 0);
    EXPECT_EQ(State(rows[0].get()) & STATE_SYSTEM_SELECTED, 0);
    VARIANT selection;
    ::VariantInit(&selection);
    // A single selected child comes as one dispatch object. Several would come as an enumerator,
    // which this test does not expect.
    ASSERT_EQ(listElement->get_accSelection(&selection), S_OK);
    ASSERT_EQ(selection.vt, VT_DISPATCH);
    Ref<IAccessible> selected;
    selection.pdispVal->QueryInterface(__uuidof(IAccessible), reinterpret_cast<void**>(selected.put()));
    ::VariantClear(&selection);
    EXPECT_EQ(Name(selected.get()), L"第二个驱动器");

    // child is the index in the root's children, and button the control's name as it appears as
    // sender in the click notes.
    struct Case {
        size_t child;
        const wchar_t* button;
        HRESULT result;
        size_t clicks;
    };
    const Case cases[] = {
        {9, L"ok_btn", S_OK, 1},
        {10, L"login_btn", S_OK, 1},
        {8, L"disabled_btn", E_FAIL, 0},        // unavailable: nothing happens
        {4, L"heading", DISP_E_MEMBERNOTFOUND, 0},  // a text has no action
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.button)));
        window_->notes.clear();
        EXPECT_EQ(children[c.child]->accDoDefaultAction(Self()), c.result);
        Pump();
        size_t clicks = 0;
        // Counts the clicks of this button; the check after it counts those of all controls. Both
        // must equal the expected number, so a click that reached some other control fails as
        // well.
        for (const auto& note : window_->NotesOf(L"click")) clicks += note.sender == c.button ? 1 : 0;
        EXPECT_EQ(clicks, c.clicks);
        EXPECT_EQ(window_->NotesOf(L"click").size(), c.clicks);
    }
}

// A check box reads as one, says whether it is checked, and its default action turns it over
// and notifies the click like a button's.
TEST_F(AccessibilityTest, CheckBoxesSayTheirChoiceAndTurnItOver) {
    // The box is added at run time because the skin's tree, whose order other tests rely on, has
    // none.
    auto* root = dynamic_cast<CContainerUI*>(pm().GetRoot());
    ASSERT_NE(root, nullptr);
    auto* box = new CCheckBoxUI();
    box->SetName(L"remember_box");
    box->SetText(L"Remember here");
    box->SetFixedHeight(24);
    ASSERT_TRUE(root->Add(box));
    pm().UpdateLayout();
    VARIANT child;
    ::VariantInit(&child);
    child.vt = VT_I4;
    // Here the root is asked about a child by id, the form in which events name controls, instead
    // of fetching the box's own element.
    child.lVal = ChildIdOf(box);
    // These three ask the root anew at each call, so they can be compared before and after the box
    // changes.
    const auto roleOf = [&] {
        VARIANT role;
        ::VariantInit(&role);
        return SUCCEEDED(root_->get_accRole(child, &role)) && role.vt == VT_I4 ? role.lVal : -1;
    };
    const auto stateOf = [&] {
        VARIANT state;
        ::VariantInit(&state);
        return SUCCEEDED(root_->get_accState(child, &state)) && state.vt == VT_I4 ? state.lVal : -1;
    };
    const auto actionOf = [&] {
        BSTR action = nullptr;
        return SUCCEEDED(root_->get_accDefaultAction(child, &action)) ? TakeBstr(action) : std::wstring(L"(none)");
    };
    EXPECT_EQ(roleOf(), ROLE_SYSTEM_CHECKBUTTON);
    EXPECT_EQ(stateOf() & STATE_SYSTEM_CHECKED, 0);
    EXPECT_NE(stateOf() & STATE_SYSTEM_FOCUSABLE, 0);
    // The action names what will happen, not what is: an unchecked box offers "Check", a checked
    // one "Uncheck".
    EXPECT_EQ(actionOf(), L"Check");

    struct Step {
        bool checked;
        const wchar_t* action;
    };
    // Two turns bring the box back to unchecked, so that SetChecked(true) further down is a real
    // change.
    for (const Step step : {Step{true, L"Uncheck"}, Step{false, L"Check"}}) {
        window_->notes.clear();
        ASSERT_EQ(root_->accDoDefaultAction(child), S_OK);
        Pump();
        EXPECT_EQ(box->IsChecked(), step.checked);
        EXPECT_EQ((stateOf() & STATE_SYSTEM_CHECKED) != 0, step.checked);
        EXPECT_EQ(actionOf(), step.action);
        ASSERT_EQ(window_->NotesOf(L"click").size(), 1u);
        EXPECT_EQ(window_->NotesOf(L"click")[0].sender, L"remember_box");
    }
    // Set by the program: no click is notified.
    window_->notes.clear();
    box->SetChecked(true);
    Pump();
    EXPECT_NE(stateOf() & STATE_SYSTEM_CHECKED, 0);
    EXPECT_TRUE(window_->NotesOf(L"click").empty());
}

TEST_F(AccessibilityTest, ElementsHeldAfterTheirControlOrWindowIsGoneAnswerErrors) {
    auto* list = static_cast<CListUI*>(Find(L"list"));
    CDialogBuilder builder;
    CControlUI* row = builder.Create(L"test_row.xml", nullptr, nullptr, &pm());
    ASSERT_NE(row, nullptr);
    pm().FindSubControlByName(row, L"RowName")->SetText(L"Gone soon");
    ASSERT_TRUE(list->Add(row));
    // Fetched after the row was added, and held on purpose past the deletion of the row and of the
    // window.
    auto children = Children(root_.get());
    ASSERT_EQ(children.size(), 12u);
    auto rows = Children(children[3].get());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(Name(rows[0].get()), L"Gone soon");

    list->RemoveAll();  // the row is deleted; the reader still holds its element
    BSTR name = nullptr;
    EXPECT_TRUE(FAILED(rows[0]->get_accName(Self(), &name)));
    EXPECT_EQ(name, nullptr);
    EXPECT_TRUE(FAILED(rows[0]->accDoDefaultAction(Self())));
    EXPECT_EQ(Children(children[3].get()).size(), 0u);

    // The window goes: every element, the root too, is disconnected.
    IAccessible* button = children[9].get();
    // The button still answers here, so the failures after CloseWindow come from the closing.
    EXPECT_EQ(Name(button), L"OK");
    // TearDown closes the same handle once more, so CloseWindow has to accept a window that is
    // already gone.
    duilib_test::CloseWindow(hwnd_);
    EXPECT_TRUE(FAILED(button->get_accName(Self(), &name)));
    long count = -1;
    EXPECT_TRUE(FAILED(root_->get_accChildCount(&count)));
    EXPECT_TRUE(FAILED(button->accDoDefaultAction(Self())));
    long x, y, w, h;
    EXPECT_TRUE(FAILED(button->accLocation(&x, &y, &w, &h, Self())));
}

TEST_F(AccessibilityTest, NamesFromTheSkinGoThroughTheResolver) {
    // An empty result means the resolver has no name for the value, and the value is then used as
    // it stands. The translation of the logo's name shows the other case.
    SetAccessibleNameResolver([](const wchar_t* value) -> std::wstring {
        return std::wstring(value) == L"Product logo" ? L"产品标志" : L"";
    });
    auto children = Children(root_.get());
    ASSERT_FALSE(children.empty());
    EXPECT_EQ(Name(children[0].get()), L"产品标志");
    // An explicit name wins over text and tooltip; an unresolved value is the name itself.
    Find(L"ok_btn")->SetAccessibleName(L"Confirm sign-in");
    EXPECT_EQ(Name(Children(root_.get())[9].get()), L"Confirm sign-in");
}

// A tooltip that says more than the name is the element's description (why a control is
// unavailable, for one); one that is the name, or none, gives no description.
TEST_F(AccessibilityTest, TooltipsBeyondTheNameAreDescriptions) {
    auto description = [](IAccessible* element) {
        BSTR text = nullptr;
        const HRESULT hr = element->get_accDescription(Self(), &text);
        // The result code is returned along with the text because S_FALSE with no text is the
        // answer for "no description", distinct from both success and an error.
        return std::make_pair(hr, TakeBstr(text));
    };
    CControlUI* ok = Find(L"ok_btn");
    const auto children = Children(root_.get());
    ASSERT_GT(children.size(), 9u);
    IAccessible* element = children[9].get();
    const std::wstring name = Name(element);
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(description(element), std::make_pair(S_FALSE, std::wstring()));
    // A tooltip equal to the name would make a reader say the same thing twice, so it must not
    // count as a description.
    ok->SetToolTip(name.c_str());
    EXPECT_EQ(description(element), std::make_pair(S_FALSE, std::wstring()));
    ok->SetToolTip(L"Set by your organisation");
    ok->SetEnabled(false);
    EXPECT_EQ(description(element), std::make_pair(S_OK, std::wstring(L"Set by your organisation")));
    // The tooltip must not replace the name of a button that has a text. The close button, which
    // is named by its tooltip, is the other case.
    EXPECT_EQ(Name(element), name);
}

TEST_F(AccessibilityTest, FocusNameShowHideAndReorderEventsNameTheirElements) {
    Hook();
    // Gives the Tab key a known starting point. The events this raises are pumped out and cleared
    // so that they do not count among the three that follow.
    Find(L"list")->SetFocus();
    Pump();
    g_events.clear();
    duilib_test::PressKey(VK_TAB);  // to the user name field
    duilib_test::PressKey(VK_TAB);  // to the password field
    duilib_test::PressKey(VK_TAB);  // to "OK"
    auto focus = EventsFor(EVENT_OBJECT_FOCUS);
    std::vector<LONG> ours;
    for (LONG child : focus) {
        // Focus events for the window as a whole may come in between; those with a control's child
        // id are the ones to compare, in order.
        if (child != CHILDID_SELF) ours.push_back(child);
    }
    EXPECT_EQ(ours, (std::vector<LONG>{ChildIdOf(Find(L"user_edit")), ChildIdOf(Find(L"pass_edit")), ChildIdOf(Find(L"ok_btn"))}));
    if (!ours.empty()) {
        EXPECT_EQ(NameFromEvent(ours.back()), L"OK");
    }

    // A new status text: a name change of the status line, read as the new text.
    g_events.clear();
    Find(L"status")->SetText(L"Saved");
    auto names = EventsFor(EVENT_OBJECT_NAMECHANGE);
    ASSERT_EQ(names, std::vector<LONG>{ChildIdOf(Find(L"status"))});
    EXPECT_EQ(NameFromEvent(names[0]), L"Saved");
    Find(L"status")->SetText(L"Saved");  // the same text again: nothing to announce
    // g_events was not cleared since the first change, so 1 means that the repeated text added no
    // event.
    EXPECT_EQ(EventsFor(EVENT_OBJECT_NAMECHANGE).size(), 1u);

    // Another page: its elements show, the old page's hide, and the tree is reordered.
    g_events.clear();
    ASSERT_TRUE(static_cast<CTabLayoutUI*>(Find(L"tabs"))->SelectItem(1));
    EXPECT_EQ(EventsFor(EVENT_OBJECT_SHOW), (std::vector<LONG>{ChildIdOf(Find(L"page1_label")), ChildIdOf(Find(L"page1_btn"))}));
    auto hidden = EventsFor(EVENT_OBJECT_HIDE);
    EXPECT_EQ(hidden.size(), 7u);  // the heading, two fields, the level bar and the three shown buttons
    EXPECT_NE(std::find(hidden.begin(), hidden.end(), ChildIdOf(Find(L"ok_btn"))), hidden.end());
    // This button was invisible before the page changed, so it was not in the tree and has nothing
    // to hide.
    EXPECT_EQ(std::find(hidden.begin(), hidden.end(), ChildIdOf(Find(L"hidden_btn"))), hidden.end());
    auto reorder = EventsFor(EVENT_OBJECT_REORDER);
    // The page's controls are direct children of the root, as layouts are no elements, so the
    // reorder is reported for the window itself.
    EXPECT_NE(std::find(reorder.begin(), reorder.end(), CHILDID_SELF), reorder.end());
    EXPECT_EQ(NameFromEvent(ChildIdOf(Find(L"page1_btn"))), L"Next");

    // Rows that come and go.
    g_events.clear();
    auto* list = static_cast<CListUI*>(Find(L"list"));
    CDialogBuilder builder;
    CControlUI* row = builder.Create(L"test_row.xml", nullptr, nullptr, &pm());
    ASSERT_NE(row, nullptr);
    pm().FindSubControlByName(row, L"RowName")->SetText(L"New drive");
    ASSERT_TRUE(list->Add(row));
    EXPECT_EQ(EventsFor(EVENT_OBJECT_SHOW), std::vector<LONG>{ChildIdOf(row)});
    // A row's parent element is the list, so the list is reported as reordered and not the root.
    EXPECT_EQ(EventsFor(EVENT_OBJECT_REORDER), std::vector<LONG>{ChildIdOf(list)});
    EXPECT_EQ(NameFromEvent(ChildIdOf(row)), L"New drive");
    g_events.clear();
    // Taken before RemoveAll, which deletes the row; afterwards the pointer must not be used,
    // while the id can still be asked about.
    const LONG rowId = ChildIdOf(row);
    list->RemoveAll();
    EXPECT_EQ(EventsFor(EVENT_OBJECT_HIDE), std::vector<LONG>{rowId});
    EXPECT_EQ(EventsFor(EVENT_OBJECT_REORDER), std::vector<LONG>{ChildIdOf(list)});
    EXPECT_EQ(NameFromEvent(rowId), L"(gone)");
}

// ---- What people see ----------------------------------------------------------------------------

COLORREF PixelAt(HWND hwnd, POINT client) {
    ::RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    // Gives painting that is finished through messages time to reach the window before the pixel
    // is read.
    Pump(40);
    HDC dc = ::GetDC(hwnd);
    COLORREF color = ::GetPixel(dc, client.x, client.y);
    ::ReleaseDC(hwnd, dc);
    return color;
}

TEST_F(AccessibilityTest, KeyboardFocusShowsARingThatAMouseClickHides) {
    auto* ok = Find(L"ok_btn");
    // The middle of the button's left edge, a spot the ring covers when it is drawn and which lies
    // clear of the caption.
    const POINT edge{ok->GetPos().left, (ok->GetPos().top + ok->GetPos().bottom) / 2};
    const COLORREF before = PixelAt(hwnd_, edge);
    Find(L"pass_edit")->SetFocus();
    Pump();
    duilib_test::PressKey(VK_TAB);
    // Without the focus on this button, the pixel checks below would say nothing about the ring.
    ASSERT_EQ(pm().GetFocus(), ok);
    EXPECT_TRUE(pm().IsFocusVisible());
    EXPECT_EQ(PixelAt(hwnd_, edge), RGB(0x1D, 0x4E, 0xD8));
    // The ring's colour must differ from what was there at first, or the comparison above would
    // pass with no ring drawn.
    EXPECT_NE(before, RGB(0x1D, 0x4E, 0xD8));
    // A mouse click elsewhere: the focus cues go.
    duilib_test::Click(hwnd_, Centre(Find(L"heading")));
    EXPECT_FALSE(pm().IsFocusVisible());
    EXPECT_EQ(PixelAt(hwnd_, edge), before);
}

TEST_F(AccessibilityTest, HighContrastPaintsTextAndBackgroundInSystemColours) {
    auto* status = Find(L"status");
    const RECT pos = status->GetPos();
    // Near the top right corner, away from the text at the left: a status line with right 400 and
    // top 300 is read at 396, 302.
    const POINT background{pos.right - 4, pos.top + 2};
    EXPECT_EQ(PixelAt(hwnd_, background), RGB(0xE8, 0xEC, 0xF2));  // the skin's colour
    // The setting as the system reports it; where the system cannot switch it (Wine keeps it off),
    // the manager is told as WM_SETTINGCHANGE would tell it.
    HIGHCONTRASTW contrast{sizeof(contrast), HCF_HIGHCONTRASTON, nullptr};
    const bool switched = ::SystemParametersInfoW(SPI_SETHIGHCONTRAST, sizeof(contrast), &contrast, 0) != FALSE;
    ::SendMessageW(hwnd_, WM_SETTINGCHANGE, SPI_SETHIGHCONTRAST, 0);
    // The manager is set directly if the system refused the switch or the message did not bring
    // the manager to high contrast, so the painting is tested either way.
    if (!switched || !pm().IsHighContrast()) {
        pm().SetHighContrast(true);
    }
    EXPECT_EQ(PixelAt(hwnd_, background), ::GetSysColor(COLOR_WINDOW));
    // Text pixels are the system's text colour, none of the skin's grey.
    HDC dc = ::GetDC(hwnd_);
    // Both are counted over the full height and the first 80 columns, where the text begins. Glyph
    // shapes depend on the font, so a minimum of text pixels is asked for and not an exact number,
    // while a single pixel in the skin's colour fails.
    int textPixels = 0, skinPixels = 0;
    for (int y = pos.top; y < pos.bottom; ++y) {
        for (int x = pos.left; x < pos.left + 80; ++x) {
            COLORREF c = ::GetPixel(dc, x, y);
            textPixels += c == ::GetSysColor(COLOR_WINDOWTEXT) ? 1 : 0;
            skinPixels += c == RGB(0x52, 0x60, 0x6D) ? 1 : 0;
        }
    }
    ::ReleaseDC(hwnd_, dc);
    EXPECT_GT(textPixels, 10);
    EXPECT_EQ(skinPixels, 0);
    // The setting belongs to the whole system and outlives the test, so it is switched off again,
    // but only if this test switched it on.
    if (switched) {
        contrast.dwFlags = 0;
        (void)::SystemParametersInfoW(SPI_SETHIGHCONTRAST, sizeof(contrast), &contrast, 0);
    }
    // No settings message is sent this time, so the manager is told directly; the skin's colour
    // must then come back.
    pm().SetHighContrast(false);
    EXPECT_EQ(PixelAt(hwnd_, background), RGB(0xE8, 0xEC, 0xF2));
}

}  // namespace
