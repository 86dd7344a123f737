// The main window as a screen reader works it: every page's elements with their names in the
// language of the run, password fields that never give their text away, the unlock button and
// the drive rows worked through their default actions, and the events that announce changes.

#include "AccessibleText.h"
#include "MainWindowFixture.h"
#include "OrganisationPolicyValues.h"

#include "base/ComPtr.h"
#include "client/operations/AutoLockSettings.h"

#include <gtest/gtest.h>

#include <ole2.h>
#include <oleacc.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace DuiLib;

namespace {

using testsupport::Self;
using testsupport::TakeBstr;


// Owning COM pointer for the interfaces used here. Its put() hands the address to calls that
// return a new reference, and the reference is released when the Ref goes out of scope.
template <typename T>
using Ref = base::ComPtr<T>;

// One child as read at a single moment. The name, role, state and place are copies that do not
// follow later changes, so the tests that act on an element ask its object again for the new
// state.
struct Element {
    Ref<IAccessible> object;
    std::wstring name;
    // Stays 0 when the element gives no numeric role, and so matches none of the roles the tests
    // expect.
    LONG role = 0;
    LONG state = 0;
    // Screen coordinates with right and bottom edges, not a width and height.
    RECT location{};
};

// Reads the direct children of an accessible object in the order it reports them; it does not
// descend, so the list's rows need a second call on the list. An object that fails to answer, or
// has no children, gives an empty vector, which callers tell apart by checking the size or the
// names.
std::vector<Element> ChildrenOf(IAccessible* parent) {
    std::vector<Element> result;
    long count = 0;
    if (FAILED(parent->get_accChildCount(&count)) || count <= 0) return result;
    // Value-initialised, so each VARIANT starts as VT_EMPTY. AccessibleChildren may fill fewer
    // than asked and still succeed, which is why the loop below runs to obtained and not to count.
    std::vector<VARIANT> children(static_cast<size_t>(count));
    long obtained = 0;
    if (FAILED(::AccessibleChildren(parent, 0, count, children.data(), &obtained))) return result;
    for (long i = 0; i < obtained; ++i) {
        VARIANT& child = children[static_cast<size_t>(i)];
        Element element;
        // A child may also come back as a plain number without an object of its own. Such a child
        // is left out here, and a page that offered one would fail the name comparison in
        // CheckPage.
        if (child.vt == VT_DISPATCH && child.pdispVal != nullptr &&
            SUCCEEDED(child.pdispVal->QueryInterface(__uuidof(IAccessible), reinterpret_cast<void**>(element.object.put())))) {
            IAccessible* a = element.object.get();
            BSTR name = nullptr;
            // The BSTR belongs to the caller once the call succeeds; TakeBstr turns it into a
            // wstring.
            if (SUCCEEDED(a->get_accName(Self(), &name))) element.name = TakeBstr(name);
            VARIANT v;
            ::VariantInit(&v);
            // MSAA allows a role to be a string as well as a number, so the type is checked before
            // lVal is read.
            if (SUCCEEDED(a->get_accRole(Self(), &v)) && v.vt == VT_I4) element.role = v.lVal;
            ::VariantInit(&v);
            if (SUCCEEDED(a->get_accState(Self(), &v)) && v.vt == VT_I4) element.state = v.lVal;
            long x = 0, y = 0, w = 0, h = 0;
            // accLocation answers with a left, top, width and height. An element at x 100 that is
            // 80 wide gets the right edge 180, which makes it comparable with a RECT in CheckPage.
            if (SUCCEEDED(a->accLocation(&x, &y, &w, &h, Self()))) element.location = {x, y, x + w, y + h};
            // The element holds its own reference from QueryInterface, so clearing the VARIANT
            // below gives back just the one that AccessibleChildren handed over.
            result.push_back(std::move(element));
        }
        ::VariantClear(&child);
    }
    return result;
}

// One control as a reader should find it: its name from a language key, or (key null) the
// text the control shows.
struct Expect {
    const wchar_t* control;
    // Null means that the expected name is whatever the control shows at the time, as for drive
    // names and sizes. CheckPage then also accepts an empty label, by expecting no element for it.
    const wchar_t* key;
    LONG role;
};

// The elements of one page between the title bar and the status line. Their order is the reading
// order and is part of the check: CheckPage compares the names as a sequence, so a control moved
// in the layout must move here too.
std::vector<Expect> PageElements(int page) {
    const LONG text = ROLE_SYSTEM_STATICTEXT, button = ROLE_SYSTEM_PUSHBUTTON, field = ROLE_SYSTEM_TEXT,
               picture = ROLE_SYSTEM_GRAPHIC, bar = ROLE_SYSTEM_PROGRESSBAR, option = ROLE_SYSTEM_CHECKBUTTON;
    switch (page) {
    case kPageNotice:
        return {{L"notice_icon", L"ACC_Picture_Drive", picture}, {L"No_FindDevice", nullptr, text}};
    case kPageNoPassword:
        return {{L"open_icon", L"ACC_Picture_Drive", picture},  {L"DeviceName", nullptr, text},
                {L"TotalSize", nullptr, text},                  {L"slider_operator_size", L"ACC_Used_Share", bar},
                {L"UsedSize", nullptr, text},                   {L"SurplusSize", nullptr, text},
                {L"Btn_Encrypt", L"ACTION_Add_Lock", button}};
    case kPageSetPassword:
        // This title and the button that leads to the page share one language key, so a reader
        // hears the same words for both. The role is what tells them apart.
        return {{L"create_Title", L"ACTION_Add_Lock", text},
                {L"create_first_edit", L"TIPS_Input_Password", field},
                {L"create_sec_edit", L"TIPS_Input_Password_Again", field},
                {L"create_cancel_btn", L"ACTION_Cancel", button},
                {L"create_confirm_btn", L"ACTION_Confirm", button}};
    case kPageChangePassword:
        return {{L"modify_Title", L"TIPS_Title_Modify_Password", text},
                {L"modify_Old_edit", L"TIPS_Input_Old_Password", field},
                {L"modify_first_edit", L"TIPS_Input_New_Password", field},
                {L"modify_sec_edit", L"TIPS_Input_New_Password_Again", field},
                {L"modify_cancel_btn", L"ACTION_Cancel", button},
                {L"modify_confirm_btn", L"ACTION_Confirm", button}};
    case kPageUnlocked:
        return {{L"unlocked_icon", L"ACC_Picture_Unlocked", picture},
                {L"DeviceName_manager", nullptr, text},
                {L"TotalSize_Manager", nullptr, text},
                {L"lock_now_btn", L"ACTION_Lock_Now", button},
                {L"slider_operator_size_Manager", L"ACC_Used_Share", bar},
                {L"UsedSize_Manager", nullptr, text},
                {L"SurplusSize_Manager", nullptr, text},
                {L"autolock_option", L"ACTION_AutoLock_Computer", option},
                {L"unlock_btn", L"ACTION_Close_Lock", button},
                {L"modifylock_btn", L"ACTION_Modif_Lock", button}};
    case kPageLocked:
        return {{L"locked_icon", L"ACC_Picture_Locked", picture}, {L"login_Title", L"TIPS_Title_UnLock", text},
                {L"login_drive", nullptr, text},                  {L"login_edit", L"TIPS_Input_Password", field},
                {L"trust_option", L"ACTION_Trust_Computer", option}, {L"login_btn", L"ACTION_UnLock", button},
                {L"lost_passwd_btn", L"ACTION_Forget_Password", button}};
    case kPageReset:
        return {{L"reset_icon", L"ACC_Picture_Warning", picture}, {L"Init_text", L"TIPS_Notice_Reseting", text},
                {L"reset_drive", nullptr, text},                  {L"back_btn", L"ACC_Back", button}, {L"formatting_btn", L"ACTION_Confirm", button}};
    case kPageRemovePassword:
        return {{L"remove_icon", L"ACC_Picture_Warning", picture},
                {L"delete_warning", L"TIPS_Notice_Close_Lock", text},
                {L"delete_cancel_btn", L"ACTION_Cancel", button},
                {L"delete_confirm_btn", L"ACTION_Confirm", button}};
    // For a page not listed above CheckPage would expect nothing between the drive list and the
    // status line.
    default:
        return {};
    }
}

// The event callback takes no context pointer, so what it records lives in globals. Hook() empties
// them before it sets the callback; they hold child ids in the form ChildId gives.
std::vector<LONG> g_focusEvents;
std::vector<LONG> g_nameEvents;
std::vector<LONG> g_showEvents;
HWND g_window = nullptr;

// Sorts the window's events into the three lists. The hook covers a range of event numbers, so
// kinds that match none of the three tests are dropped here.
void CALLBACK RecordEvent(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG object, LONG child, DWORD, DWORD) {
    // The hook listens to the whole process. Events from other windows, such as the native edit
    // fields, and those about objects other than the client area would carry child ids that do not
    // belong to the controls looked up here.
    if (hwnd != g_window || object != OBJID_CLIENT) return;
    if (event == EVENT_OBJECT_FOCUS) g_focusEvents.push_back(child);
    if (event == EVENT_OBJECT_NAMECHANGE) g_nameEvents.push_back(child);
    if (event == EVENT_OBJECT_SHOW) g_showEvents.push_back(child);
}

// Opens a connection to the main window the way a reader does and compares what it finds with the
// controls. A test opens the window first, then calls Connect, and after that may use CheckPage
// and Press, which both go through root_. Hook is needed just for tests that look at events.
class ScreenReaderTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // The window's thread enters an apartment once and keeps it, as the client's start does.
        static const HRESULT apartment = ::CoInitialize(nullptr);
        // S_FALSE, for a thread that was already initialised, counts as success too. The static
        // keeps the first result for the later tests of the process, so the apartment is not
        // entered again.
        ASSERT_TRUE(SUCCEEDED(apartment));
    }
    void TearDown() override {
        // The accessible object and the hook both refer to the window, so they are let go before
        // the base class takes its turn.
        root_.reset();
        if (hook_ != nullptr) ::UnhookWinEvent(hook_);
        MainWindowTest::TearDown();
    }
    // Asks the window for its client object and keeps it in root_. It must run after the window is
    // open, as it needs the handle.
    bool Connect() {
        HRESULT hr = ::AccessibleObjectFromWindow(driver_.handle(), OBJID_CLIENT, __uuidof(IAccessible),
                                                  reinterpret_cast<void**>(root_.put()));
        EXPECT_EQ(hr, S_OK);
        return SUCCEEDED(hr) && root_.get() != nullptr;
    }
    // Starts recording from now on, so events from opening the window do not count. Call it after
    // the window is open, since g_window is taken from its handle.
    void Hook() {
        g_focusEvents.clear();
        g_nameEvents.clear();
        g_showEvents.clear();
        g_window = driver_.handle();
        // The range runs from SHOW to NAMECHANGE, with FOCUS between them, so one hook serves the
        // three lists. Out of context means the callback runs on this thread while it handles
        // messages: the lists need no lock, but a test must pump messages before it looks at them.
        hook_ = ::SetWinEventHook(EVENT_OBJECT_SHOW, EVENT_OBJECT_NAMECHANGE, nullptr, &RecordEvent,
                                  ::GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
        ASSERT_NE(hook_, nullptr);
    }
    // The window's elements are numbered with negative child ids: a control with the accessible id
    // 7 is child -7, both in events and in get_accChild.
    static LONG ChildId(CControlUI* control) { return -static_cast<LONG>(control->GetAccessibleId()); }
    // Whether the events recorded so far name the control.
    bool Announced(const std::vector<LONG>& events, const wchar_t* control) {
        return std::find(events.begin(), events.end(), ChildId(driver_.Find(control))) != events.end();
    }

    // The window's elements are the title bar's, the page's and the status line's, in order.
    void CheckPage(int page) {
        SCOPED_TRACE("page " + std::to_string(page));
        ASSERT_EQ(driver_.Page(), page);
        struct Row {
            const wchar_t* control;
            std::wstring name;
            LONG role;
        };
        // The list is the fourth entry, index 3; the test of the row's default action relies on
        // that place.
        std::vector<Row> expected{{L"productIcon", GetLangText(L"ACC_Product_Logo"), ROLE_SYSTEM_GRAPHIC},
                                  {L"product_title", driver_.Text(L"product_title"), ROLE_SYSTEM_STATICTEXT},
                                  {L"closebtn", GetLangText(L"ACTION_Close"), ROLE_SYSTEM_PUSHBUTTON},
                                  {L"ContactList", GetLangText(L"ACC_Drive_List"), ROLE_SYSTEM_LIST}};
        CControlUI* tabs = driver_.Find(L"TabMain");
        for (const Expect& e : PageElements(page)) {
            // A label's own text, from the pages: a row of the list has a "DeviceName" too.
            CControlUI* shown = driver_.window().GetPaintManager().FindSubControlByName(tabs, e.control);
            std::wstring name = e.key != nullptr ? GetLangText(e.key) : std::wstring(shown->GetText().GetData());
            // A missing language text would give an empty expected name. Stopping here reports the
            // key instead of an unclear mismatch further down.
            ASSERT_FALSE(e.key != nullptr && name.empty()) << "no text for " << testing::PrintToString(std::wstring(e.key));
            if (e.key == nullptr && name.empty()) continue;  // an empty label shows nothing and is no element
            expected.push_back({e.control, name, e.role});
        }
        expected.push_back({L"find_device", driver_.Text(L"find_device"), ROLE_SYSTEM_STATICTEXT});
        expected.push_back({L"Product_Version", driver_.Text(L"Product_Version"), ROLE_SYSTEM_STATICTEXT});

        std::vector<Element> children = ChildrenOf(root_.get());
        std::vector<std::wstring> names, expectedNames;
        for (const Element& c : children) names.push_back(c.name);
        for (const Row& r : expected) expectedNames.push_back(r.name);
        // Comparing whole name lists shows a missing, extra or misplaced element at once. It also
        // proves both sequences have the same length, so children[i] below is within range.
        ASSERT_EQ(names, expectedNames);
        for (size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(testing::PrintToString(std::wstring(expected[i].control)));
            const Element& c = children[i];
            EXPECT_FALSE(c.name.empty());
            EXPECT_EQ(c.role, expected[i].role);
            EXPECT_EQ(c.state & STATE_SYSTEM_INVISIBLE, 0);
            CControlUI* control = driver_.window().GetPaintManager().FindSubControlByName(tabs, expected[i].control);
            // The title bar's and status line's controls are looked up in the whole window when
            // the search below TabMain finds nothing. The page comes first because of names that a
            // list row shares.
            if (control == nullptr) control = driver_.Find(expected[i].control);
            ASSERT_NE(control, nullptr);
            // GetPos is relative to the window's client area while accLocation answers in screen
            // coordinates. MapWindowPoints moves the rectangle as two points, its top left and
            // bottom right corners.
            RECT place = control->GetPos();
            ::MapWindowPoints(driver_.handle(), nullptr, reinterpret_cast<POINT*>(&place), 2);
            EXPECT_TRUE(::EqualRect(&c.location, &place));
            if (c.role == ROLE_SYSTEM_TEXT) {
                EXPECT_NE(c.state & STATE_SYSTEM_PROTECTED, 0);  // every field of the client takes a password
                BSTR value = nullptr;
                // The value is refused outright, not returned empty or masked, and the out pointer
                // must stay null so that nothing is handed over beside the error.
                EXPECT_EQ(c.object->get_accValue(Self(), &value), E_ACCESSDENIED);
                EXPECT_EQ(value, nullptr);
            }
            // The close button is left out of this check; the pages' buttons must be reachable by
            // keyboard.
            if (c.role == ROLE_SYSTEM_PUSHBUTTON && std::wstring(expected[i].control) != L"closebtn") {
                EXPECT_NE(c.state & STATE_SYSTEM_FOCUSABLE, 0);
            }
            if (c.role == ROLE_SYSTEM_LIST) {
                // The drive list's rows, read by the drive's name.
                std::vector<Element> rows = ChildrenOf(c.object.get());
                // Without drives both sides are 0 and the loop has nothing to check.
                ASSERT_EQ(static_cast<int>(rows.size()), driver_.RowCount());
                for (const Element& row : rows) {
                    EXPECT_EQ(row.role, ROLE_SYSTEM_LISTITEM);
                    EXPECT_NE(row.name.find(L"VELQUORA SSD"), std::wstring::npos);
                }
            }
        }
    }
    // Clicks a button as a reader does and waits for the page.
    bool Press(const wchar_t* button, int page) {
        Ref<IAccessible> element;
        VARIANT id;
        ::VariantInit(&id);
        id.vt = VT_I4;
        id.lVal = ChildId(driver_.Find(button));
        Ref<IDispatch> dispatch;
        if (FAILED(root_->get_accChild(id, dispatch.put())) ||
            FAILED(dispatch->QueryInterface(__uuidof(IAccessible), reinterpret_cast<void**>(element.put()))) ||
            FAILED(element->accDoDefaultAction(Self()))) {
            ADD_FAILURE() << "no default action for " << testing::PrintToString(std::wstring(button));
            return false;
        }
        // The action may return before the page has changed, as with an unlock, so the page is
        // polled up to the limit and not read once.
        return WaitFor([&] { return driver_.Page() == page; }, kWorkerMs);
    }

    Ref<IAccessible> root_;
    HWINEVENTHOOK hook_ = nullptr;
};

// No drive is added before the window opens, which leaves it on the notice page.
TEST_F(ScreenReaderTest, TheNoticePageWithoutADrive) {
    ASSERT_TRUE(OpenWindow());
    ASSERT_TRUE(Connect());
    CheckPage(kPageNotice);
}

// Goes from the page of a drive without password to the form for setting one and back by its
// cancel button. The last CheckPage would catch elements of the form that stayed in the tree after
// it was left.
TEST_F(ScreenReaderTest, PagesOfADriveWithoutPasswordAndOfAnUnlockedDrive) {
    ASSERT_TRUE(AddDrive(L"VQREAD000001"));
    ASSERT_TRUE(OpenWindow());
    ASSERT_TRUE(Connect());
    CheckPage(kPageNoPassword);
    ASSERT_TRUE(Press(L"Btn_Encrypt", kPageSetPassword));
    CheckPage(kPageSetPassword);
    ASSERT_TRUE(Press(L"create_cancel_btn", kPageNoPassword));
    CheckPage(kPageNoPassword);
}

// The drive has a password but is not started as locked, so the window opens on the unlocked page.
// The change form is left by cancel because the removal page is reached from the unlocked page.
TEST_F(ScreenReaderTest, PagesOfAPasswordDrive) {
    ASSERT_TRUE(AddDrive(L"VQREAD000002", L"--password abc123"));
    ASSERT_TRUE(OpenWindow());
    ASSERT_TRUE(Connect());
    CheckPage(kPageUnlocked);
    ASSERT_TRUE(Press(L"modifylock_btn", kPageChangePassword));
    CheckPage(kPageChangePassword);
    ASSERT_TRUE(Press(L"modify_cancel_btn", kPageUnlocked));
    ASSERT_TRUE(Press(L"unlock_btn", kPageRemovePassword));
    CheckPage(kPageRemovePassword);
}

TEST_F(ScreenReaderTest, TheUnlockButtonsDefaultActionUnlocksTheDriveAndNoTextGivesThePasswordAway) {
    const std::wstring serial = L"VQREAD000003";
    ASSERT_TRUE(AddDrive(serial, L"--password abc123 --locked"));
    ASSERT_TRUE(OpenWindow());
    ASSERT_TRUE(Connect());
    CheckPage(kPageLocked);
    ASSERT_TRUE(Press(L"lost_passwd_btn", kPageReset));
    CheckPage(kPageReset);
    ASSERT_TRUE(Press(L"back_btn", kPageLocked));

    // The password has to be in the field before the tree is searched, or the search below could
    // not find a leak.
    ASSERT_TRUE(driver_.Type(L"login_edit", L"abc123"));
    for (const Element& c : ChildrenOf(root_.get())) {
        EXPECT_EQ(c.name.find(L"abc123"), std::wstring::npos);
        BSTR value = nullptr;
        // Fields refuse their value, so just the values that are given out are searched. The names
        // are searched in any case.
        if (SUCCEEDED(c.object->get_accValue(Self(), &value))) {
            EXPECT_EQ(TakeBstr(value).find(L"abc123"), std::wstring::npos);
        }
    }
    ASSERT_TRUE(Press(L"login_btn", kPageUnlocked));
    // The page alone shows what the window believes; the drive's own state is checked as well.
    EXPECT_EQ(DriveState(serial), "unlocked");
}

// "Lock when this computer locks" as a reader finds it: a check box with the setting's state, a
// default action that turns it over and writes the setting; and the note of a drive that stayed
// open, read as the page's text.
TEST_F(ScreenReaderTest, TheAutoLockOptionIsReadWithItsStateAndTurnedOverByItsDefaultAction) {
    // The three locations lie under one test key, so a single delete of that tree at the end
    // removes what the test wrote.
    const std::wstring path = L"Software\\VelquoraTests\\AccessibilityAutoLock";
    auto_lock::Location location;
    location.settingsPath = path + L"\\Settings";
    location.stayedOpenPath = path + L"\\StayedOpen";
    location.lockedPath = path + L"\\Locked";
    const auto settings = std::make_shared<const auto_lock::AutoLockSettings>(location);
    // Noted before the window opens, and under the same serial as the drive added next, so that
    // the note already belongs to the first page shown.
    ASSERT_EQ(settings->NoteStayedOpen("VQREAD000006"), static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_TRUE(AddDrive(L"VQREAD000006", L"--password abc123"));
    auto* window = new CMainWnd();
    // The settings are given before Open, so the window's first page already works with the test's
    // keys. The test keeps its own shared pointer and reads the same object later.
    window->UseAutoLockSettings(settings);
    ASSERT_TRUE(driver_.Open(window));
    ASSERT_EQ(driver_.Page(), kPageUnlocked);
    ASSERT_TRUE(Connect());

    const std::wstring note = GetLangText(L"TIPS_AutoLock_Stayed_Open");
    const std::vector<Element> children = ChildrenOf(root_.get());
    // Gives an iterator into children, or end() when no element has the name. The iterators also
    // serve to compare positions, so children must stay unchanged while they are used.
    const auto named = [&](const std::wstring& name) {
        return std::find_if(children.begin(), children.end(), [&](const Element& e) { return e.name == name; });
    };
    const auto option = named(GetLangText(L"ACTION_AutoLock_Computer"));
    ASSERT_NE(option, children.end());
    EXPECT_EQ(option->role, ROLE_SYSTEM_CHECKBUTTON);
    EXPECT_EQ(option->state & STATE_SYSTEM_CHECKED, 0);
    EXPECT_NE(option->state & STATE_SYSTEM_FOCUSABLE, 0);
    const auto told = named(note);
    ASSERT_NE(told, children.end()) << "the note is read with the page";
    EXPECT_EQ(told->role, ROLE_SYSTEM_STATICTEXT);
    // Both iterators point into the same vector, so their distance from its start is the reading
    // order.
    EXPECT_LT(option - children.begin(), told - children.begin()) << "below the option";

    BSTR action = nullptr;
    ASSERT_EQ(option->object->get_accDefaultAction(Self(), &action), S_OK);
    // The action is named after what it will do: the box is not checked yet, so it is "Check".
    EXPECT_EQ(TakeBstr(action), L"Check");
    ASSERT_EQ(option->object->accDoDefaultAction(Self()), S_OK);
    ASSERT_TRUE(WaitFor([&] { return settings->LockWithComputer(); }, kWorkerMs));
    VARIANT state;
    ::VariantInit(&state);
    // option->state is still the copy from before the action, so the object is asked again.
    ASSERT_EQ(option->object->get_accState(Self(), &state), S_OK);
    EXPECT_NE(state.lVal & STATE_SYSTEM_CHECKED, 0);
    // The window works with the settings under this path, so it is closed before the keys are
    // deleted.
    driver_.Close();
    (void)::RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str());
}

// The option under the organisation's policy, as a reader meets it: unavailable, with the
// policy's state and the description "set by your organisation"; its default action writes nothing.
TEST_F(ScreenReaderTest, TheAutoLockOptionTheOrganisationSetsIsUnavailableAndSaysWhy) {
    testsupport::OrganisationPolicyValues policies;
    // Set before the window opens, so that the first page is already built under the policy.
    ASSERT_TRUE(policies.Set(L"LockWhenComputerLocks", 1));
    const std::wstring path = L"Software\\VelquoraTests\\AccessibilityAutoLockPolicy";
    auto_lock::Location location;
    location.settingsPath = path + L"\\Settings";
    location.stayedOpenPath = path + L"\\StayedOpen";
    location.lockedPath = path + L"\\Locked";
    const auto settings = std::make_shared<const auto_lock::AutoLockSettings>(location);
    ASSERT_TRUE(AddDrive(L"VQREAD000007", L"--password abc123"));
    auto* window = new CMainWnd();
    window->UseAutoLockSettings(settings);
    ASSERT_TRUE(driver_.Open(window));
    ASSERT_EQ(driver_.Page(), kPageUnlocked);
    ASSERT_TRUE(Connect());

    const std::vector<Element> children = ChildrenOf(root_.get());
    const auto option = std::find_if(children.begin(), children.end(),
                                     [](const Element& e) { return e.name == GetLangText(L"ACTION_AutoLock_Computer"); });
    ASSERT_NE(option, children.end());
    EXPECT_EQ(option->role, ROLE_SYSTEM_CHECKBUTTON);
    EXPECT_NE(option->state & STATE_SYSTEM_UNAVAILABLE, 0);
    // The setting under the fresh test key was not written, so a checked box can come just from
    // the policy. This separates the value shown from the value stored.
    EXPECT_NE(option->state & STATE_SYSTEM_CHECKED, 0) << "the policy's value, though the setting is off";
    EXPECT_EQ(option->state & STATE_SYSTEM_FOCUSABLE, 0);
    BSTR description = nullptr;
    ASSERT_EQ(option->object->get_accDescription(Self(), &description), S_OK);
    EXPECT_EQ(TakeBstr(description), GetLangText(L"TIPS_Policy_Set"));

    (void)option->object->accDoDefaultAction(Self());
    PumpMessages();
    EXPECT_FALSE(settings->LockWithComputer()) << "the setting is not written";
    VARIANT state;
    ::VariantInit(&state);
    ASSERT_EQ(option->object->get_accState(Self(), &state), S_OK);
    EXPECT_NE(state.lVal & STATE_SYSTEM_CHECKED, 0);
    driver_.Close();
    (void)::RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str());
}

TEST_F(ScreenReaderTest, ARowsDefaultActionSelectsItsDriveAsAClickDoes) {
    ASSERT_TRUE(AddDrive(L"VQREAD000004", L"--password abc123 --locked"));
    ASSERT_TRUE(OpenWindow());
    ASSERT_TRUE(Connect());
    ASSERT_EQ(driver_.RowCount(), 1);
    // Moves away from the locked page first. Otherwise the page expected after choosing the row
    // would already be there and the wait would prove nothing.
    ASSERT_TRUE(Press(L"lost_passwd_btn", kPageReset));
    std::vector<Element> top = ChildrenOf(root_.get());
    ASSERT_GE(top.size(), 4u);
    // Index 3 follows the product icon, the title and the close button. The size check before it
    // keeps this access within range.
    ASSERT_EQ(top[3].role, ROLE_SYSTEM_LIST);
    std::vector<Element> rows = ChildrenOf(top[3].object.get());
    ASSERT_EQ(rows.size(), 1u);
    BSTR action = nullptr;
    ASSERT_EQ(rows[0].object->get_accDefaultAction(Self(), &action), S_OK);
    EXPECT_FALSE(TakeBstr(action).empty());
    // Choosing the row re-reads its drive: the locked drive's page comes back.
    ASSERT_EQ(rows[0].object->accDoDefaultAction(Self()), S_OK);
    ASSERT_TRUE(WaitFor([&] { return driver_.Page() == kPageLocked; }, kWorkerMs));
    EXPECT_EQ(List()->GetCurSel(), 0);
    VARIANT state;
    ::VariantInit(&state);
    // rows[0].state was read before the row was chosen; the object gives the present state.
    ASSERT_EQ(rows[0].object->get_accState(Self(), &state), S_OK);
    EXPECT_NE(state.lVal & STATE_SYSTEM_SELECTED, 0);
}

// Three changes in turn, each followed by a wait for its event. The waits are needed because the
// events reach RecordEvent through this thread's messages, some time after the change itself.
TEST_F(ScreenReaderTest, FocusPageAndStatusChangesAreAnnounced) {
    const std::wstring serial = L"VQREAD000005";
    ASSERT_TRUE(AddDrive(serial, L"--password abc123 --locked"));
    ASSERT_TRUE(OpenWindow());
    ASSERT_TRUE(Connect());
    Hook();
    // Tab from the password field to the option below it: focus moves and is announced.
    ASSERT_TRUE(driver_.HasFocus(L"login_edit"));
    ::SendMessageW(driver_.NativeField(L"login_edit"), WM_KEYDOWN, VK_TAB, 1);
    ::SendMessageW(driver_.NativeField(L"login_edit"), WM_KEYUP, VK_TAB, 0xC0000001);
    EXPECT_TRUE(WaitFor([&] { return Announced(g_focusEvents, L"trust_option"); }, testsupport::kWindowFollowsMs));

    // Another page: its elements are shown, its text named.
    g_showEvents.clear();
    ASSERT_TRUE(Press(L"lost_passwd_btn", kPageReset));
    // A button and a text of the reset page stand for the page as a whole.
    EXPECT_TRUE(WaitFor([&] { return Announced(g_showEvents, L"formatting_btn"); }, testsupport::kWindowFollowsMs));
    EXPECT_TRUE(WaitFor([&] { return Announced(g_showEvents, L"Init_text"); }, testsupport::kWindowFollowsMs));

    // The drive goes: the status line's new text is announced as a name change.
    g_nameEvents.clear();
    ASSERT_EQ(drives_->RunPumping(L"unplug " + serial), 0);
    // Waits for the row to go first, which shows that the window has noticed the missing drive.
    // The name event is then looked for among those recorded since the list was cleared.
    ASSERT_TRUE(WaitFor([&] { return driver_.RowCount() == 0; }, kWorkerMs));
    EXPECT_TRUE(WaitFor([&] { return Announced(g_nameEvents, L"find_device"); }, testsupport::kWindowFollowsMs));
}

// A reset the organisation does not allow: its way on the locked page is unavailable, says why
// to a reader and on the page, and neither a reader's action nor a click leads to the reset.
TEST_F(ScreenReaderTest, AResetTheOrganisationForbidsIsUnavailableAndSaysWhy) {
    testsupport::OrganisationPolicyValues policies;
    ASSERT_TRUE(policies.Set(L"AllowReset", 0));
    const std::wstring serial = L"VQREAD000006";
    ASSERT_TRUE(AddDrive(serial, L"--password abc123 --locked"));
    ASSERT_TRUE(OpenWindow());
    ASSERT_TRUE(Connect());
    ASSERT_EQ(driver_.Page(), kPageLocked);
    // Looks up an element by its control's name, in the same way as Press but without acting on
    // it. A failed lookup gives an empty Ref, which the test checks before use.
    auto element = [&](const wchar_t* name) {
        Ref<IAccessible> found;
        VARIANT id;
        ::VariantInit(&id);
        id.vt = VT_I4;
        id.lVal = ChildId(driver_.Find(name));
        Ref<IDispatch> dispatch;
        if (SUCCEEDED(root_->get_accChild(id, dispatch.put()))) {
            (void)dispatch->QueryInterface(__uuidof(IAccessible), reinterpret_cast<void**>(found.put()));
        }
        return found;
    };
    // Asks for the state anew at each call, so one object can be followed through the test. A
    // state that cannot be read counts as 0, that is, no flags.
    auto stateOf = [](IAccessible* object) {
        VARIANT state;
        ::VariantInit(&state);
        return SUCCEEDED(object->get_accState(Self(), &state)) && state.vt == VT_I4 ? state.lVal : 0;
    };
    auto descriptionOf = [](IAccessible* object) {
        BSTR text = nullptr;
        // S_FALSE is a success code that means there is no description, so the comparison is with
        // S_OK. Anything else becomes an empty string, which is what the test expects once the
        // policy is gone.
        return object->get_accDescription(Self(), &text) == S_OK ? TakeBstr(text) : std::wstring();
    };
    Ref<IAccessible> reset = element(L"lost_passwd_btn");
    ASSERT_NE(reset.get(), nullptr);
    BSTR name = nullptr;
    ASSERT_EQ(reset->get_accName(Self(), &name), S_OK);
    EXPECT_EQ(TakeBstr(name), GetLangText(L"ACTION_Forget_Password"));
    EXPECT_NE(stateOf(reset.get()) & STATE_SYSTEM_UNAVAILABLE, 0);
    EXPECT_EQ(stateOf(reset.get()) & STATE_SYSTEM_FOCUSABLE, 0);
    EXPECT_EQ(descriptionOf(reset.get()), GetLangText(L"TIPS_Policy_Set"));
    EXPECT_EQ(driver_.Find(L"lost_passwd_btn")->GetToolTip(), GetLangText(L"TIPS_Policy_Set").c_str());
    // The page says it to everyone, in the reader's tree too.
    std::vector<std::wstring> names;
    for (const Element& c : ChildrenOf(root_.get())) names.push_back(c.name);
    // This notice is a separate element of the page, beside the description on the button itself.
    EXPECT_NE(std::find(names.begin(), names.end(), GetLangText(L"TIPS_Policy_Reset_Off")), names.end());

    // A reader cannot press it, nor can a click.
    EXPECT_EQ(reset->accDoDefaultAction(Self()), E_FAIL);
    PumpMessages();
    EXPECT_EQ(driver_.Page(), kPageLocked);
    ASSERT_TRUE(driver_.Click(L"lost_passwd_btn"));
    EXPECT_EQ(driver_.Page(), kPageLocked);
    // An unlock's job holds the page's buttons and frees them at its end: this one stays
    // unavailable.
    {
        MessageBoxPerson person(driver_.handle());
        // Differs from the drive's password abc123, so the unlock job runs to its end and fails,
        // and the window stays on the locked page.
        ASSERT_TRUE(driver_.Type(L"login_edit", L"wrong9"));
        ASSERT_TRUE(driver_.Click(L"login_btn"));
        ASSERT_TRUE(WaitFor([&] { return person.Count() >= 1; }, kWorkerMs));
        PumpMessages();
        // The text proves that the box came from the failed unlock and not from something else.
        ASSERT_EQ(person.Boxes()[0].text, GetLangText(L"TIPS_Alert_Unlock_Fail"));
    }
    ASSERT_EQ(driver_.Page(), kPageLocked);
    // The login button being enabled again shows that the job has released the page's buttons.
    // Without this the next check could pass merely because they were still held.
    EXPECT_TRUE(driver_.Find(L"login_btn")->IsEnabled()) << "the job has ended";
    EXPECT_NE(stateOf(reset.get()) & STATE_SYSTEM_UNAVAILABLE, 0);
    EXPECT_EQ(DriveState(serial), "locked");

    // The policy taken away: the next time the page shows, the way is open again.
    ASSERT_TRUE(policies.Clear());
    // Removing the policy does not by itself change the page under test; showing it again makes it
    // take up the new value.
    driver_.window().ShowPage(kPageLocked);
    PumpMessages();
    Ref<IAccessible> open = element(L"lost_passwd_btn");
    ASSERT_NE(open.get(), nullptr);
    EXPECT_EQ(stateOf(open.get()) & STATE_SYSTEM_UNAVAILABLE, 0);
    EXPECT_EQ(descriptionOf(open.get()), L"");
    EXPECT_FALSE(driver_.Find(L"reset_policy_notice")->IsVisible());
    // Pressing the button proves that the way works, beyond the flags and the empty description.
    ASSERT_TRUE(Press(L"lost_passwd_btn", kPageReset));
}

}  // namespace
