// The toolkit through a real skinned window: skin reading, layout, input, notifications, drawing.

#include "TestWindow.h"

#include "SecretSearch.h"
#include "TestFolders.h"
#include "base/Win32Handles.h"

#include <gtest/gtest.h>

#include <commctrl.h>
#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

using namespace DuiLib;
using duilib_test::Centre;
using duilib_test::Click;
using duilib_test::Note;
using duilib_test::Pump;
using duilib_test::TestWindow;

namespace {

// Each test gets a fresh window: SetUp opens it from the skin and lays it out, the test sends
// input to the window handle or calls controls directly, and then checks control state, pixels or
// the notes the window has recorded. TearDown closes the window again, so notes, focus and
// selections do not carry over between tests.
class ToolkitWindowTest : public ::testing::Test {
protected:
    // The assertion is fatal, so a window that cannot be opened skips the test body. GoogleTest
    // still runs TearDown in that case, with hwnd_ left at null.
    void SetUp() override {
        window_ = duilib_test::OpenWindow(L"test_window.xml", &finalMessage_);
        ASSERT_NE(window_, nullptr) << "the test window could not be created (is DISPLAY set?)";
        hwnd_ = window_->GetHWND();
        // Tests compute click points and sample positions from control rectangles straight away,
        // so the first layout has to be done before the test body starts.
        pm().UpdateLayout();
    }
    void TearDown() override { duilib_test::CloseWindow(hwnd_); }

    CPaintManagerUI& pm() { return window_->pm(); }
    template <typename T = CControlUI>
    T* Find(const wchar_t* name) {
        // Both checks are non-fatal: a missing name or a wrong type is reported and the caller
        // then gets null. Many callers use the result without a test of their own, so the name
        // must exist in the skin and T must match the class that the skin builds for it.
        CControlUI* control = pm().FindControl(name);
        EXPECT_NE(control, nullptr) << "no control named " << testing::PrintToString(std::wstring(name));
        T* typed = dynamic_cast<T*>(control);
        // A missing control passes this check on purpose, since the line above has already
        // reported it. Only a control that exists but has another type fails here.
        EXPECT_TRUE(control == nullptr || typed != nullptr) << "wrong kind of control";
        return typed;
    }
    // Matches type and sender name exactly over the notes recorded so far. Notes add up during a
    // test, so a second call includes the earlier ones unless the test has cleared the list in
    // between.
    size_t Count(const std::wstring& type, const std::wstring& sender) const {
        size_t count = 0;
        for (const Note& note : window_->notes) {
            if (note.type == type && note.sender == sender) ++count;
        }
        return count;
    }

    // The fixture never deletes this object. Once the native window is destroyed the pointer must
    // no longer be followed, which also rules out pm() and Find().
    TestWindow* window_ = nullptr;
    HWND hwnd_ = nullptr;
    // SetUp hands out the address of this flag, so it has to live as long as the window does. As a
    // fixture member it outlasts the close in TearDown.
    bool finalMessage_ = false;
};

// ---- Skin reading -------------------------------------------------------------------------------

TEST_F(ToolkitWindowTest, BuildsEveryControlKindWithItsClass) {
    struct Case {
        const wchar_t* name;
        const wchar_t* className;
    };
    const Case cases[] = {
        {L"root", L"VerticalLayout"}, {L"titlebar", L"HorizontalLayout"}, {L"logo", L"Image"},
        {L"title", L"Label"},         {L"closebtn", L"Button"},           {L"list", L"List"},
        {L"tabs", L"TabLayout"},      {L"user_edit", L"Edit"},            {L"level", L"Slider"},
        {L"filler", L"Control"},
    };
    for (const Case& c : cases) {
        CControlUI* control = pm().FindControl(c.name);
        // Fatal, because the next lines call methods on the control. The checks after it are
        // non-fatal, so one wrong class does not hide the remaining rows of the table.
        ASSERT_NE(control, nullptr) << testing::PrintToString(std::wstring(c.name));
        EXPECT_STREQ(control->GetClass(), c.className);
        EXPECT_EQ(control->GetManager(), &pm());
    }
    EXPECT_EQ(pm().GetRoot(), pm().FindControl(L"root"));
    EXPECT_EQ(pm().FindControl(L"no_such_control"), nullptr);
    // Creating the window runs its initialisation once. A second run would show up here as a count
    // of 2.
    EXPECT_EQ(window_->initCalls, 1);
}

TEST_F(ToolkitWindowTest, AppliesSkinAttributesAndSharedDefaults) {
    EXPECT_EQ(Find<CLabelUI>(L"title")->GetText(), L"Toolkit test · 工具包测试 · テスト");
    EXPECT_EQ(Find(L"status")->GetTag(), 42u);
    EXPECT_EQ(Find(L"status")->GetToolTip(), L"Status line");
    EXPECT_EQ(Find(L"status")->GetFont(), 1);
    EXPECT_EQ(Find(L"heading")->GetFont(), 7);
    // Defaults from res.xml and from the window file; named colours resolve.
    EXPECT_EQ(Find<CButtonUI>(L"ok_btn")->GetTextColor(), 0xFFFFFFFFu);
    // Colours are written as alpha, red, green, blue, so 0xFF2F6FED is opaque. The pixel tests
    // meet the same colour as RGB(0x2F, 0x6F, 0xED), where GDI keeps no alpha.
    EXPECT_EQ(Find<CButtonUI>(L"ok_btn")->GetBkColor(), 0xFF2F6FEDu);
    EXPECT_EQ(Find<CButtonUI>(L"ok_btn")->GetBorderRound(), 6);
    EXPECT_EQ(Find<CLabelUI>(L"heading")->GetTextColor(), 0xFF1F2933u);
    // An attribute on the element wins over the default.
    EXPECT_EQ(Find<CButtonUI>(L"closebtn")->GetBkColor(), 0x00000000u);
    EXPECT_FALSE(Find(L"closebtn")->IsTabStop());
    EXPECT_FALSE(Find(L"disabled_btn")->IsEnabled());
    EXPECT_FALSE(Find(L"hidden_btn")->IsVisible());

    auto* user = Find<CEditUI>(L"user_edit");
    EXPECT_EQ(user->GetTipValue(), L"User name");
    EXPECT_EQ(user->GetMaxChar(), 8u);
    EXPECT_FALSE(user->IsPasswordMode());
    ASSERT_NE(user->GetNativeWindow(), nullptr);
    // The limit is checked in two places: the control's own value and the native edit, which is
    // the one that refuses typed characters. If only the first were set, typing would not be
    // limited.
    EXPECT_EQ(::SendMessageW(user->GetNativeWindow(), EM_GETLIMITTEXT, 0, 0), 8);
    auto* pass = Find<CEditUI>(L"pass_edit");
    EXPECT_TRUE(pass->IsPasswordMode());
    EXPECT_NE(::SendMessageW(pass->GetNativeWindow(), EM_GETPASSWORDCHAR, 0, 0), 0);
    // The edit stores its default button by name only. Pressing Enter in the edit is what makes
    // use of it.
    EXPECT_EQ(pass->GetDefaultButton(), L"login_btn");

    auto* level = Find<CSliderUI>(L"level");
    EXPECT_EQ(level->GetValue(), 40);
    // Pairs of the value set and the value expected back. Values outside 0 to 100 are clamped and
    // not ignored: after 100, setting 150 leaves 100, and setting -5 then gives 0.
    const std::pair<int, int> values[] = {{0, 0}, {55, 55}, {100, 100}, {150, 100}, {-5, 0}};
    for (auto [in, out] : values) {
        level->SetValue(in);
        EXPECT_EQ(level->GetValue(), out) << in;
    }

    SIZE size = pm().GetInitSize();
    EXPECT_EQ(size.cx, 640);
    EXPECT_EQ(size.cy, 420);
    RECT caption = pm().GetCaptionRect();
    // The caption's bottom edge equals the height of the title bar row. The hit tests depend on
    // this strip to decide where the window can be dragged.
    EXPECT_EQ(caption.bottom, 40);
}

TEST_F(ToolkitWindowTest, FindSubControlByNameLooksOnlyUnderTheParent) {
    CControlUI* page0 = Find(L"page0");
    CControlUI* page1 = Find(L"page1");
    // The search covers the given control and its descendants. A page therefore finds itself by
    // name, a button on another page is not found, and a null parent gives null instead of a
    // search through the whole window.
    EXPECT_EQ(pm().FindSubControlByName(page0, L"ok_btn"), Find(L"ok_btn"));
    EXPECT_EQ(pm().FindSubControlByName(page1, L"ok_btn"), nullptr);
    EXPECT_EQ(pm().FindSubControlByName(page1, L"page1_btn"), Find(L"page1_btn"));
    EXPECT_EQ(pm().FindSubControlByName(page0, L"page0"), page0);
    EXPECT_EQ(pm().FindSubControlByName(nullptr, L"ok_btn"), nullptr);
}

TEST_F(ToolkitWindowTest, LaysOutTheSkinForItsWindowSize) {
    RECT client{};
    ::GetClientRect(hwnd_, &client);
    // The table below holds plain pixel values, which are right only without scaling. GTEST_SKIP
    // returns from the test here, so nothing below runs on a system with another DPI.
    if (pm().GetDpi() != 96) {
        GTEST_SKIP() << "the expected rectangles are for 96 DPI; this system has " << pm().GetDpi();
    }
    ASSERT_EQ(client.right, 640);
    ASSERT_EQ(client.bottom, 420);
    struct Case {
        const wchar_t* name;
        RECT rect;
    };
    // The edges follow from the sizes. The title starts 8 after the logo, 44 + 8 = 52, and ends 8
    // before the close button, 604 - 8 = 596. The buttons are 100 wide with gaps of 10 and are
    // placed from the right edge at 624: 524, then 414, then 304. The filler takes what is left of
    // the page, from 236 + 10 = 246 down to 384.
    const Case cases[] = {
        {L"root", {0, 0, 640, 420}},
        {L"titlebar", {0, 0, 640, 40}},          // fixed height
        {L"logo", {12, 4, 44, 36}},              // inset
        {L"title", {52, 4, 596, 36}},            // stretches between fixed siblings, child padding 8
        {L"closebtn", {604, 4, 636, 36}},
        {L"body", {0, 40, 640, 396}},            // stretches between fixed rows
        {L"list", {0, 40, 180, 396}},            // fixed width
        {L"tabs", {180, 40, 640, 396}},
        {L"page0", {196, 52, 624, 384}},         // tab page fills the inset content
        {L"heading", {196, 52, 624, 82}},
        {L"user_edit", {196, 92, 584, 126}},     // right padding 40
        {L"pass_edit", {196, 136, 624, 170}},
        {L"level", {196, 180, 624, 190}},
        {L"buttons", {196, 200, 624, 236}},
        {L"disabled_btn", {304, 200, 404, 236}}, // right-aligned; the hidden button takes no space
        {L"ok_btn", {414, 200, 514, 236}},
        {L"login_btn", {524, 200, 624, 236}},
        {L"filler", {196, 246, 624, 384}},
        {L"status", {0, 396, 640, 420}},
    };
    for (const Case& c : cases) {
        RECT rect = Find(c.name)->GetPos();
        // Non-fatal, so one run lists all the rectangles that are off. A single wrong size usually
        // shifts several neighbours, and seeing them together makes the cause easier to find.
        EXPECT_TRUE(::EqualRect(&rect, &c.rect))
            << testing::PrintToString(std::wstring(c.name)) << ": got " << rect.left << "," << rect.top << ","
            << rect.right << "," << rect.bottom;
    }
    // The native edit sits inside its control, vertically centred.
    RECT native{};
    // GetWindowRect answers in screen coordinates while the expected values are relative to the
    // skinned window. MapWindowPoints with a count of 2 converts the rectangle as two points, its
    // top left and its bottom right.
    HWND edit = Find<CEditUI>(L"pass_edit")->GetNativeWindow();
    ::GetWindowRect(edit, &native);
    ::MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&native), 2);
    // Left and right must lie strictly inside the control, which leaves room for its border. Top
    // and bottom may touch the control's edges.
    EXPECT_GT(native.left, 196);
    EXPECT_LT(native.right, 624);
    EXPECT_GE(native.top, 136);
    EXPECT_LE(native.bottom, 170);
    EXPECT_TRUE(::IsWindowVisible(edit));
}

TEST_F(ToolkitWindowTest, ScalesSizesAndFontsWithTheDpi) {
    if (pm().GetDpi() != 96) {
        GTEST_SKIP() << "the expected rectangles are for a 96 DPI system";
    }
    // Measured before the DPI changes, because the same font index gives the scaled height
    // afterwards.
    int fontAt96 = pm().GetFontHeight(0);
    // The DPI has to be set before the window is resized, as Scale uses it: 640 by 420 becomes 960
    // by 630. With the order reversed the window would keep its old size and the stretched
    // controls would not match.
    pm().SetDpi(144);  // 150 %
    ::SetWindowPos(hwnd_, nullptr, 0, 0, pm().Scale(640), pm().Scale(420), SWP_NOMOVE | SWP_NOZORDER);
    Pump();
    pm().UpdateLayout();
    struct Case {
        const wchar_t* name;
        RECT at96;
    };
    const Case cases[] = {
        {L"titlebar", {0, 0, 640, 40}},   {L"logo", {12, 4, 44, 36}},       {L"list", {0, 40, 180, 396}},
        {L"user_edit", {196, 92, 584, 126}}, {L"ok_btn", {414, 200, 514, 236}}, {L"status", {0, 396, 640, 420}},
    };
    for (const Case& c : cases) {
        RECT rect = Find(c.name)->GetPos();
        // The coordinates in the table are all even, so the integer division is exact: a left edge
        // of 196 becomes 294. An odd value added here would bring in a rounding question.
        RECT expected = {c.at96.left * 3 / 2, c.at96.top * 3 / 2, c.at96.right * 3 / 2, c.at96.bottom * 3 / 2};
        EXPECT_TRUE(::EqualRect(&rect, &expected))
            << testing::PrintToString(std::wstring(c.name)) << ": got " << rect.left << "," << rect.top << ","
            << rect.right << "," << rect.bottom;
    }
    int fontAt144 = pm().GetFontHeight(0);
    // Fonts do not scale exactly, so the bound is 4/3 and not the full 3/2. With a height of 15 at
    // 96 DPI at least 20 is wanted, where exact scaling would give between 22 and 23.
    EXPECT_GE(fontAt144, fontAt96 * 4 / 3) << fontAt96 << " -> " << fontAt144;
    // The caption area scales too.
    POINT title = Centre(Find(L"title"));
    // At 144 DPI the caption strip ends at 60, so this point lies at 65 in the same column as the
    // title. WM_NCHITTEST takes screen coordinates, which is why both points are converted before
    // they are sent.
    POINT belowCaption = {title.x, pm().Scale(40) + 5};
    ::ClientToScreen(hwnd_, &title);
    ::ClientToScreen(hwnd_, &belowCaption);
    EXPECT_EQ(::SendMessageW(hwnd_, WM_NCHITTEST, 0, MAKELPARAM(title.x, title.y)), HTCAPTION);
    EXPECT_EQ(::SendMessageW(hwnd_, WM_NCHITTEST, 0, MAKELPARAM(belowCaption.x, belowCaption.y)), HTCLIENT);
}

TEST_F(ToolkitWindowTest, ResizingLaysOutAgain) {
    ::SetWindowPos(hwnd_, nullptr, 0, 0, 800, 500, SWP_NOMOVE | SWP_NOZORDER);
    Pump();
    RECT status = Find(L"status")->GetPos();
    RECT title = Find(L"title")->GetPos();
    EXPECT_EQ(status.bottom, pm().Scale(500));
    EXPECT_EQ(status.right, pm().Scale(800));
    // From the window's right edge the title loses the close button's margin of 4, its width of 32
    // and the gap of 8. At 96 DPI that is 800 - 4 - 32 - 8 = 756, so the title has taken up all
    // the extra width.
    EXPECT_EQ(title.right, pm().Scale(800) - pm().Scale(4) - pm().Scale(32) - pm().Scale(8));
}

// ---- Mouse --------------------------------------------------------------------------------------

TEST_F(ToolkitWindowTest, PressAndReleaseOnAButtonGivesOneClick) {
    Click(hwnd_, Centre(Find(L"ok_btn")));
    auto clicks = window_->NotesOf(L"click");
    // Fatal, as the next lines index the list. It also catches a press and a release that would
    // each report a click.
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].sender, L"ok_btn");
    EXPECT_EQ(clicks[0].control, Find(L"ok_btn"));
}

TEST_F(ToolkitWindowTest, PressInsideAndReleaseOutsideGivesNoClick) {
    CControlUI* ok = Find(L"ok_btn");
    RECT rect = ok->GetPos();
    // The first and last points fall into the gaps around the button: at 96 DPI, x is 519 between
    // 514 and 524, and y is 197 between the slider's end at 190 and the button's top at 200. The
    // middle one lies on another control, so both empty space and a neighbour are covered.
    const POINT outside[] = {{rect.right + 5, (rect.top + rect.bottom) / 2}, Centre(Find(L"heading")), {rect.left, rect.top - 3}};
    for (POINT up : outside) {
        // The third argument is the place of release. The notes are not cleared between rounds, so
        // the single check after the loop covers all three releases.
        Click(hwnd_, Centre(ok), up);
    }
    EXPECT_EQ(window_->NotesOf(L"click").size(), 0u);
    // Press outside and release inside does not click either.
    Click(hwnd_, Centre(Find(L"heading")), Centre(ok));
    EXPECT_EQ(window_->NotesOf(L"click").size(), 0u);
}

TEST_F(ToolkitWindowTest, DisabledOrHiddenButtonsGiveNothing) {
    struct Case {
        const wchar_t* name;
        // A plain function pointer is enough because the lambdas capture nothing. The first row
        // changes nothing, as the skin already disables that button.
        void (*change)(CControlUI*);
    };
    const Case cases[] = {
        {L"disabled_btn", [](CControlUI*) {}},
        {L"login_btn", [](CControlUI* c) { c->SetEnabled(false); }},
        {L"ok_btn", [](CControlUI* c) { c->SetVisible(false); }},
    };
    for (const Case& c : cases) {
        CControlUI* button = Find(c.name);
        // The point is taken before the change, since layout moves the row afterwards. When ok_btn
        // is hidden, disabled_btn slides into its place at 414 to 514, so the click lands on a
        // disabled button and still must give nothing. The changes of earlier rows stay in force.
        POINT at = Centre(button);
        c.change(button);
        pm().UpdateLayout();
        Click(hwnd_, at);
        // Keys do not reach it either.
        button->SetFocus();
        duilib_test::PressKey(VK_SPACE);
        EXPECT_EQ(window_->NotesOf(L"click").size(), 0u) << testing::PrintToString(std::wstring(c.name));
    }
}

TEST_F(ToolkitWindowTest, ClickOnCloseButtonClosesTheWindow) {
    Click(hwnd_, Centre(Find(L"closebtn")));
    // Closing takes some message handling after the click. After this pump the window object is
    // finished with too, so nothing below may go through window_, pm() or Find().
    Pump(50);
    EXPECT_FALSE(::IsWindow(hwnd_));
    EXPECT_TRUE(finalMessage_);
    // Keeps TearDown from passing on a handle that is no longer valid. Windows may give the same
    // value to another window later.
    hwnd_ = nullptr;
}

TEST_F(ToolkitWindowTest, CaptionAreaDragsExceptOverButtons) {
    // The point is taken by value, so the conversion to screen coordinates does not change the
    // caller's copy. Sending WM_NCHITTEST directly gives the answer without moving the real
    // pointer.
    auto hitTest = [&](POINT pt) {
        ::ClientToScreen(hwnd_, &pt);
        return ::SendMessageW(hwnd_, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
    };
    EXPECT_EQ(hitTest(Centre(Find(L"title"))), HTCAPTION);
    EXPECT_EQ(hitTest(Centre(Find(L"logo"))), HTCAPTION);
    // The close button lies within the caption strip but must report client area. With HTCAPTION
    // the system would treat a press as the start of a drag, and the button would not get its
    // normal mouse messages.
    EXPECT_EQ(hitTest(Centre(Find(L"closebtn"))), HTCLIENT);
    EXPECT_EQ(hitTest(Centre(Find(L"heading"))), HTCLIENT);
    EXPECT_EQ(hitTest(Centre(Find(L"ok_btn"))), HTCLIENT);
}

TEST_F(ToolkitWindowTest, HoveringAControlWithATooltipShowsItsText) {
    duilib_test::PostMouse(hwnd_, WM_MOUSEMOVE, Centre(Find(L"status")));
    Pump();
    HWND tip = pm().GetToolTipWindow();
    ASSERT_NE(tip, nullptr);
    // The tooltip window holds one tool at a time. Its text and rectangle are swapped when the
    // pointer reaches another control, so index 0 is the current tip in the checks below.
    EXPECT_EQ(::SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
    wchar_t text[80] = {};
    TTTOOLINFOW tool{};
    // This size leaves out the last, reserved field of the structure. Older versions of the common
    // controls refuse the full size, and the request would then fail.
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    // The tooltip control writes the text into this buffer and is given no length with the call,
    // so the buffer has to be larger than the tips used in the test. All the later calls reuse it.
    tool.lpszText = text;
    ASSERT_TRUE(::SendMessageW(tip, TTM_ENUMTOOLSW, 0, reinterpret_cast<LPARAM>(&tool)));
    EXPECT_STREQ(text, L"Status line");
    RECT status = Find(L"status")->GetPos();
    EXPECT_TRUE(::EqualRect(&tool.rect, &status));

    duilib_test::PostMouse(hwnd_, WM_MOUSEMOVE, Centre(Find(L"heading")));
    Pump();
    // Fatal, because a failed call would leave the text of the previous tip in the buffer and the
    // comparison below would be made with old data.
    ASSERT_TRUE(::SendMessageW(tip, TTM_ENUMTOOLSW, 0, reinterpret_cast<LPARAM>(&tool)));
    EXPECT_STREQ(text, L"The heading");
    duilib_test::PostMouse(hwnd_, WM_MOUSEMOVE, Centre(Find(L"filler")));
    Pump();
    // A control without a tooltip removes the tool entirely. Leaving the old one registered would
    // let the heading's text appear over the wrong control.
    EXPECT_EQ(::SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 0);

    // Inside a list row: the tip of the row's own label.
    CDialogBuilder builder;
    // The row is built with the manager but without a parent, so it stays detached until the list
    // takes it. Its parts can already be found through the row itself, which is how the name label
    // is filled in beforehand.
    CControlUI* row = builder.Create(L"test_row.xml", nullptr, nullptr, &pm());
    ASSERT_NE(row, nullptr);
    CControlUI* name = pm().FindSubControlByName(row, L"RowName");
    name->SetText(L"VELQUORA SSD");
    name->SetToolTip(L"VELQUORA SSD");
    Find<CListUI>(L"list")->Add(row);
    // The label has no useful rectangle until the list has been laid out with the new row, and the
    // hover point is computed from that rectangle.
    pm().UpdateLayout();
    duilib_test::PostMouse(hwnd_, WM_MOUSEMOVE, Centre(name));
    Pump();
    ASSERT_TRUE(::SendMessageW(tip, TTM_ENUMTOOLSW, 0, reinterpret_cast<LPARAM>(&tool)));
    EXPECT_STREQ(text, L"VELQUORA SSD");
    RECT nameRect = name->GetPos();
    // The active area is the label's rectangle and not the row's. The innermost control under the
    // pointer decides about the tip.
    EXPECT_TRUE(::EqualRect(&tool.rect, &nameRect));
}

// ---- Looks: the pixels a person sees ----------------------------------------------------------------

COLORREF ScreenPixel(HWND hwnd, POINT client) {
    // Only what the controls invalidated themselves is painted again, as in the program.
    ::UpdateWindow(hwnd);
    Pump(60);  // Wine copies a window's drawing to the display a moment later
    ::ClientToScreen(hwnd, &client);
    // Reads the display itself, not the window's own drawing, so the test sees what is really
    // shown. The window must therefore be visible and not covered by another one at that point.
    HDC screen = ::GetDC(nullptr);
    COLORREF color = ::GetPixel(screen, client.x, client.y);
    ::ReleaseDC(nullptr, screen);
    return color;
}

TEST_F(ToolkitWindowTest, ButtonsShowTheirStateColours) {
    auto* ok = Find(L"ok_btn");
    POINT edge = {ok->GetPos().left + 8, ok->GetPos().top + 4};  // background, away from text and corners
    EXPECT_EQ(ScreenPixel(hwnd_, edge), RGB(0x2F, 0x6F, 0xED));  // normal: "accent"
    duilib_test::PostMouse(hwnd_, WM_MOUSEMOVE, Centre(ok));
    Pump();
    EXPECT_TRUE(ok->IsHot());
    EXPECT_EQ(ScreenPixel(hwnd_, edge), RGB(0x4A, 0x84, 0xF5));  // hot
    // The button flag goes with the press and with the move that follows, since mouse messages
    // carry the button state in their parameters.
    duilib_test::PostMouse(hwnd_, WM_LBUTTONDOWN, Centre(ok), MK_LBUTTON);
    Pump();
    EXPECT_TRUE(ok->IsPushed());
    EXPECT_EQ(ScreenPixel(hwnd_, edge), RGB(0x1F, 0x55, 0xC8));  // pushed
    // Moving off with the button held must bring back the normal colour, although the press has
    // not ended. This tells the user that letting go here will not click.
    duilib_test::PostMouse(hwnd_, WM_MOUSEMOVE, Centre(Find(L"heading")), MK_LBUTTON);
    Pump();
    EXPECT_EQ(ScreenPixel(hwnd_, edge), RGB(0x2F, 0x6F, 0xED));  // pressed but pointer outside
    // Ends the press away from the button, so the next samples are taken from a window that no
    // longer has a mouse press in progress.
    duilib_test::PostMouse(hwnd_, WM_LBUTTONUP, Centre(Find(L"heading")));
    Pump();
    auto* disabled = Find(L"disabled_btn");
    EXPECT_EQ(ScreenPixel(hwnd_, {disabled->GetPos().left + 8, disabled->GetPos().top + 4}), RGB(0xB8, 0xC4, 0xD6));
    // A PNG with alpha over the dark title bar: transparent corner, white cross in the middle.
    auto* close = Find(L"closebtn");
    // One pixel in from the corner the image is fully transparent and the button has no background
    // of its own, so the colour here is the title bar's. A lost alpha channel would show as some
    // other colour.
    EXPECT_EQ(ScreenPixel(hwnd_, {close->GetPos().left + 1, close->GetPos().top + 1}), RGB(0x1B, 0x2A, 0x41));
    EXPECT_EQ(ScreenPixel(hwnd_, Centre(close)), RGB(0xFF, 0xFF, 0xFF));
}

// Pixels of a window's client area that are not the given colour.
int CountPixelsOtherThan(HWND window, COLORREF background) {
    ::UpdateWindow(window);
    Pump(60);
    RECT client{};
    ::GetClientRect(window, &client);
    // The window's own device context uses client coordinates, so no conversion is needed. Where
    // GetPixel cannot read a pixel it returns CLR_INVALID, which counts as different from the
    // background.
    HDC dc = ::GetDC(window);
    int count = 0;
    for (int y = 0; y < client.bottom; ++y) {
        for (int x = 0; x < client.right; ++x) {
            if (::GetPixel(dc, x, y) != background) ++count;
        }
    }
    ::ReleaseDC(window, dc);
    return count;
}

TEST_F(ToolkitWindowTest, EmptyEditsShowTheirTipInGrey) {
    auto* edit = Find<CEditUI>(L"user_edit");
    Find(L"ok_btn")->SetFocus();  // no caret in the edit
    Pump();
    HWND native = edit->GetNativeWindow();
    const COLORREF white = RGB(0xFF, 0xFF, 0xFF);
    // Kept as the reference for the last check. The tip has nine characters and the text set later
    // has one, so a tip still drawn underneath would push the count above this number.
    int withTip = CountPixelsOtherThan(native, white);
    EXPECT_GT(withTip, 30) << "no tip text drawn";
    // The tip is grey: no pixel is darker than the tip colour (#A0A8B0) by much.
    HDC dc = ::GetDC(native);
    RECT client{};
    ::GetClientRect(native, &client);
    int darkest = 255;
    for (int y = 0; y < client.bottom; ++y) {
        for (int x = 0; x < client.right; ++x) {
            // Green alone stands for brightness, which is enough for a nearly neutral grey. The
            // tip's green is 0xA8, or 168, and smoothing may go 40 below that, so the limit is
            // 128. Text in a dark colour would fall well under it.
            darkest = std::min(darkest, static_cast<int>(GetGValue(::GetPixel(dc, x, y))));
        }
    }
    ::ReleaseDC(native, dc);
    EXPECT_GE(darkest, 0xA8 - 40);
    edit->SetTipValue(L"");
    // With the tip removed not one pixel may differ. This also shows that the pixels counted
    // before came from the tip and not from a border or a caret.
    EXPECT_EQ(CountPixelsOtherThan(native, white), 0);
    edit->SetTipValue(L"User name");
    edit->SetText(L"x");
    EXPECT_GT(CountPixelsOtherThan(native, white), 0);
    EXPECT_LT(CountPixelsOtherThan(native, white), withTip) << "the tip is still drawn under the text";
}

TEST_F(ToolkitWindowTest, SliderFillsTheShareOfItsValue) {
    auto* level = Find<CSliderUI>(L"level");
    RECT rect = level->GetPos();
    int width = rect.right - rect.left;
    int y = (rect.top + rect.bottom) / 2;
    // At 96 DPI the slider is 428 wide and starts at 196, so the samples lie at x = 281 and x =
    // 495. Value 40 fills about 171 pixels, up to 367, between the two. Value 80 fills up to about
    // 538, past both.
    POINT at20 = {rect.left + width / 5, y};
    POINT at70 = {rect.left + width * 7 / 10, y};
    const COLORREF fill = RGB(0x2F, 0x6F, 0xED);
    const COLORREF track = RGB(0xE2, 0xE8, 0xF0);
    EXPECT_EQ(ScreenPixel(hwnd_, at20), fill);   // value 40
    EXPECT_EQ(ScreenPixel(hwnd_, at70), track);
    // The slider has to invalidate itself when its value changes. The sampling helper only lets
    // pending painting happen and would otherwise read the old picture.
    level->SetValue(80);
    EXPECT_EQ(ScreenPixel(hwnd_, at70), fill);
    level->SetValue(0);
    EXPECT_EQ(ScreenPixel(hwnd_, at20), track);
}

TEST_F(ToolkitWindowTest, SelectedListRowIsHighlighted) {
    auto* list = Find<CListUI>(L"list");
    for (UINT_PTR i = 0; i < 2; ++i) {
        CDialogBuilder builder;
        CControlUI* row = builder.Create(L"test_row.xml", nullptr, nullptr, &pm());
        ASSERT_NE(row, nullptr);
        row->SetTag(i);
        list->Add(row);
    }
    pm().UpdateLayout();
    RECT first = list->GetItemAt(0)->GetPos();
    RECT second = list->GetItemAt(1)->GetPos();
    // Sampled near the right edge at mid height, so that the colour read is the row's background
    // and not its label.
    POINT inFirst = {first.right - 6, (first.top + first.bottom) / 2};
    POINT inSecond = {second.right - 6, (second.top + second.bottom) / 2};
    list->SelectItem(1);
    EXPECT_EQ(ScreenPixel(hwnd_, inSecond), RGB(0xDD, 0xEE, 0xFF));
    EXPECT_EQ(ScreenPixel(hwnd_, inFirst), RGB(0xFF, 0xFF, 0xFF));
    // Changing the selection has to repaint two rows, the one that loses it and the one that gains
    // it. Going from row 1 back to row 0 checks both, because each had the opposite state a moment
    // ago.
    list->SelectItem(0);
    EXPECT_EQ(ScreenPixel(hwnd_, inFirst), RGB(0xDD, 0xEE, 0xFF));
    EXPECT_EQ(ScreenPixel(hwnd_, inSecond), RGB(0xFF, 0xFF, 0xFF));
}

TEST_F(ToolkitWindowTest, RowsThatDoNotFitAreCutAtTheListsEdge) {
    auto* list = Find<CListUI>(L"list");
    for (UINT_PTR i = 0; i < 10; ++i) {  // 10 rows of 44 pixels in a list of 356
        CDialogBuilder builder;
        CControlUI* row = builder.Create(L"test_row.xml", nullptr, nullptr, &pm());
        ASSERT_NE(row, nullptr);
        list->Add(row);
    }
    pm().UpdateLayout();
    RECT listRect = list->GetPos();
    // With the list ending at 396 the content ends at 392. The strip between the two is the inset,
    // where rows must not appear.
    int contentBottom = listRect.bottom - 4;  // the list's inset
    int straddling = -1;  // the row that crosses the bottom of the list's content area
    for (int i = 0; i < list->GetCount(); ++i) {
        RECT rect = list->GetItemAt(i)->GetPos();
        // The row must start at least 4 above the content's end, so that the inner sample 2 pixels
        // above the end lies on it. It must also reach past the list itself, so that the outer
        // sample 2 pixels below the end would be painted if the row were not cut.
        if (rect.top < contentBottom - 4 && rect.bottom > listRect.bottom) straddling = i;
    }
    ASSERT_GE(straddling, 0);
    // Selecting the row gives it a colour that differs from the white around it. Without that, a
    // row drawn into the inset could not be told from the inset itself.
    list->SelectItem(straddling);
    RECT row = list->GetItemAt(straddling)->GetPos();
    POINT inside = {row.right - 6, contentBottom - 2};
    POINT inInset = {row.right - 6, contentBottom + 2};
    EXPECT_EQ(ScreenPixel(hwnd_, inside), RGB(0xDD, 0xEE, 0xFF));
    EXPECT_EQ(ScreenPixel(hwnd_, inInset), RGB(0xFF, 0xFF, 0xFF)) << "a row was drawn beyond the list's content";
}

TEST_F(ToolkitWindowTest, ArrowKeysOnAFocusedListMoveTheSelection) {
    auto* list = Find<CListUI>(L"list");
    for (UINT_PTR i = 0; i < 3; ++i) {
        CDialogBuilder builder;
        CControlUI* row = builder.Create(L"test_row.xml", nullptr, nullptr, &pm());
        ASSERT_NE(row, nullptr);
        row->SetTag(i);
        list->Add(row);
    }
    // The second argument asks for the keyboard focus as well, which the arrow keys need.
    // Selecting from code gives no itemclick, as the counts below show.
    ASSERT_TRUE(list->SelectItem(0, true));
    Pump();
    EXPECT_EQ(pm().GetFocus(), list);
    duilib_test::PressKey(VK_DOWN);
    duilib_test::PressKey(VK_DOWN);
    // At the last row the key neither wraps round nor reports anything. Three presses therefore
    // give two itemclick notes, with tags 1 and 2.
    duilib_test::PressKey(VK_DOWN);  // stays on the last row
    EXPECT_EQ(list->GetCurSel(), 2);
    auto clicks = window_->NotesOf(L"itemclick");
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[0].tag, 1u);
    EXPECT_EQ(clicks[1].tag, 2u);
    duilib_test::PressKey(VK_UP);
    EXPECT_EQ(list->GetCurSel(), 1);
    EXPECT_EQ(window_->NotesOf(L"itemclick").size(), 3u);
}

// ---- Edits ----------------------------------------------------------------------------------------

TEST_F(ToolkitWindowTest, TypingInAnEditGivesTextChangedAndTheText) {
    auto* edit = Find<CEditUI>(L"user_edit");
    edit->SetFocus();
    Pump();
    // The toolkit's focus and the system's focus are separate things. Typed characters go to the
    // window with the system focus, so focusing the control has to pass it on to the native edit.
    EXPECT_EQ(::GetFocus(), edit->GetNativeWindow());
    duilib_test::TypeText(edit->GetNativeWindow(), L"ab\x4E2D");
    EXPECT_EQ(edit->GetText(), L"ab\x4E2D");
    EXPECT_EQ(Count(L"textchanged", L"user_edit"), 3u);
    // Backspace is a change too.
    duilib_test::TypeText(edit->GetNativeWindow(), L"\b");
    EXPECT_EQ(edit->GetText(), L"ab");
    EXPECT_EQ(Count(L"textchanged", L"user_edit"), 4u);
    // Ctrl+A selects everything; typing replaces the selection.
    duilib_test::TypeText(edit->GetNativeWindow(), L"\x01");
    // EM_GETSEL fills two DWORDs through these pointers. Its return value packs both positions
    // into 16 bits each, so the pointers are the general way to read them.
    DWORD start = 0;
    DWORD end = 0;
    ::SendMessageW(edit->GetNativeWindow(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 2u);
    // The first letter replaces the selected text and leaves "a", then the second is appended. If
    // the selection had not been replaced, the result would be longer than two characters.
    duilib_test::TypeText(edit->GetNativeWindow(), L"ab");
    EXPECT_EQ(edit->GetText(), L"ab");
    // The maximum length holds typed text back.
    duilib_test::TypeText(edit->GetNativeWindow(), L"cdefghijk");
    EXPECT_EQ(edit->GetText(), L"abcdefgh");
}

// Dark marks drawn in a window: runs of columns holding a dark pixel, at least three pixels wide
// (a caret is narrower). A password field shows one mark per character.
int DarkMarks(HWND window) {
    ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    Pump(60);
    RECT client{};
    ::GetClientRect(window, &client);
    HDC dc = ::GetDC(window);
    int marks = 0;
    int width = 0;
    // Runs one column past the end. That extra column never counts as dark, so a mark touching the
    // right edge is still closed and counted.
    for (int x = 0; x <= client.right; ++x) {
        bool dark = false;
        for (int y = 0; x < client.right && y < client.bottom && !dark; ++y) {
            COLORREF pixel = ::GetPixel(dc, x, y);
            // The three channels together must stay below 288, an average of 96 each. Black gives
            // 0 and counts, while the grey of an edit's tip gives 504 and does not.
            dark = GetRValue(pixel) + GetGValue(pixel) + GetBValue(pixel) < 3 * 0x60;
        }
        if (dark) {
            ++width;
        } else {
            // A mark is counted when its run ends. Runs of 5, 1 and 6 columns give 2 marks, the
            // single column being too narrow.
            marks += width >= 3 ? 1 : 0;
            width = 0;
        }
    }
    ::ReleaseDC(window, dc);
    return marks;
}

TEST_F(ToolkitWindowTest, PasswordFieldsShowOneMaskPerCharacter) {
    // Typed into the shown field.
    auto* edit = Find<CEditUI>(L"pass_edit");
    edit->SetFocus();
    Pump();
    HWND native = edit->GetNativeWindow();
    ASSERT_EQ(::GetFocus(), native);
    duilib_test::TypeText(native, L"abcdefg");
    EXPECT_EQ(edit->GetText(), L"abcdefg");
    EXPECT_EQ(DarkMarks(native), 7);

    // Set while its page had no size yet: the field must not stay scrolled to its last mask.
    auto* tabs = Find<CTabLayoutUI>(L"tabs");
    auto* hidden = Find<CEditUI>(L"page2_edit");
    hidden->SetPasswordMode(true);
    // The page is shown first and the text set before any layout, so the edit takes the text while
    // it has no width. Laying out before SetText would not reach the case being tested.
    ASSERT_TRUE(tabs->SelectItem(2));
    hidden->SetText(L"secret");
    pm().UpdateLayout();
    ASSERT_TRUE(::IsWindowVisible(hidden->GetNativeWindow()));
    EXPECT_EQ(DarkMarks(hidden->GetNativeWindow()), 6);
}

// A secret that this test never holds in one piece: its characters are kept masked and unmasked
// one at a time, so that a copy found in memory can only be the edit's.
constexpr wchar_t kSecretMask = 0x5A5A;
// The XOR is done at compile time, so the program file holds only the masked values: 'Q' is 0x51
// and is stored as 0x5A0B. Applying the same mask again gives the character back.
constexpr wchar_t kMaskedSecret[] = {L'Q' ^ kSecretMask, L'7' ^ kSecretMask, L'x' ^ kSecretMask, L'#' ^ kSecretMask,
                                     L'K' ^ kSecretMask, L'p' ^ kSecretMask, L'2' ^ kSecretMask, L'v' ^ kSecretMask,
                                     L'!' ^ kSecretMask, L'W' ^ kSecretMask};
constexpr size_t kSecretLength = std::size(kMaskedSecret);

// Copies of the secret (as UTF-16) in the process's committed private memory, whole or without
// its first character (a text that was cut to nothing keeps its tail).
int CopiesOfSecretInMemory() {
    // Starts at the second character and is one shorter, so both a whole copy and one without its
    // first character match. The characters are passed on still masked, together with the mask,
    // and no plain text is built here.
    return testsupport::CopiesInMemory(kMaskedSecret + 1, kSecretLength - 1, kSecretMask);
}

TEST_F(ToolkitWindowTest, EmptyingAPasswordFieldOverwritesItsText) {
    auto* edit = Find<CEditUI>(L"pass_edit");
    edit->SetFocus();
    Pump();
    HWND native = edit->GetNativeWindow();
    ASSERT_EQ(::GetFocus(), native);
    // Each character is unmasked only as it is posted, as its own message. Putting the text
    // together for a helper that takes a string would leave a second copy in memory and spoil the
    // search.
    for (wchar_t masked : kMaskedSecret) {
        ::PostMessageW(native, WM_CHAR, masked ^ kSecretMask, 1);
    }
    Pump();
    ASSERT_EQ(::GetWindowTextLengthW(native), static_cast<int>(kSecretLength));
    // Shows that the search can find the text while it is there. Without this check, a search that
    // never finds anything would make the last expectation pass for no reason.
    ASSERT_GE(CopiesOfSecretInMemory(), 1) << "the search does not see the edit's own text";
    // Emptying the field has to do more than shorten the text, since a shortened buffer still
    // holds the old characters. The search afterwards finds them if they were not overwritten.
    edit->SetText(L"");
    EXPECT_EQ(::GetWindowTextLengthW(native), 0);
    EXPECT_EQ(CopiesOfSecretInMemory(), 0) << "the password stays in memory after the field was emptied";
}

TEST_F(ToolkitWindowTest, AHandlerMayRewriteTheTextWhileTyping) {
    // As an input filter does: every change is answered by setting the text without digits.
    auto* edit = Find<CEditUI>(L"user_edit");
    // The handler runs while the edit is still reporting a change, so SetText is called from
    // inside a notification and causes another one. That second round sets the same digit-free
    // text, which counts as no change, and the chain ends there.
    window_->onNotify = [edit](TNotifyUI& msg) {
        if (msg.sType == L"textchanged" && msg.pSender == edit) {
            std::wstring text = edit->GetText().str();
            std::wstring kept;
            for (wchar_t ch : text) {
                if (ch < L'0' || ch > L'9') kept += ch;
            }
            edit->SetText(kept.c_str());
        }
    };
    edit->SetFocus();
    duilib_test::TypeText(edit->GetNativeWindow(), L"a1b2");
    duilib_test::TypeText(edit->GetNativeWindow(), L"c");
    EXPECT_EQ(edit->GetText(), L"abc");
    DWORD start = 0;
    DWORD end = 0;
    ::SendMessageW(edit->GetNativeWindow(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    // Each rewrite leaves the caret at the end. Had it gone back to the start, the next letter
    // would have been inserted in front and the text would not read "abc".
    EXPECT_EQ(start, 3u);
    EXPECT_EQ(end, 3u);
    // Five typed characters and the two rewrites, each reported once.
    EXPECT_EQ(Count(L"textchanged", L"user_edit"), 7u);
}

TEST_F(ToolkitWindowTest, AClickArrivesOnceTheButtonIsReleased) {
    Click(hwnd_, Centre(Find(L"ok_btn")));
    EXPECT_EQ(Count(L"click", L"ok_btn"), 1u);
    EXPECT_FALSE(window_->clickWhilePressed);
    // The pushed state must not outlast the click. A button left pushed would keep its pressed
    // colour after the mouse button is up.
    EXPECT_FALSE(Find(L"ok_btn")->IsPushed());
}

TEST_F(ToolkitWindowTest, SetTextPutsTheCaretAtTheEndAndReportsOnce) {
    auto* edit = Find<CEditUI>(L"pass_edit");
    edit->SetText(L"secret");
    EXPECT_EQ(edit->GetText(), L"secret");
    DWORD start = 0;
    DWORD end = 0;
    ::SendMessageW(edit->GetNativeWindow(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 6u);
    EXPECT_EQ(end, 6u);
    Pump();
    // Counted after pumping, so that a second, late report would be caught as well.
    EXPECT_EQ(Count(L"textchanged", L"pass_edit"), 1u);
    edit->SetText(L"secret");  // no change, no notification
    edit->SetText(L"");
    Pump();
    // Setting the same text again is silent, and emptying the field is one change. That makes 2 in
    // total, not 3.
    EXPECT_EQ(Count(L"textchanged", L"pass_edit"), 2u);
    EXPECT_TRUE(edit->GetText().IsEmpty());

    edit->SetPasswordMode(false);
    // The native edit answers 0 when it shows plain text and the mask character otherwise. The
    // mode can be switched on an existing edit in both directions.
    EXPECT_EQ(::SendMessageW(edit->GetNativeWindow(), EM_GETPASSWORDCHAR, 0, 0), 0);
    edit->SetPasswordMode(true);
    EXPECT_NE(::SendMessageW(edit->GetNativeWindow(), EM_GETPASSWORDCHAR, 0, 0), 0);

    edit->SetText(L"abcdef");
    // The end position is not included, so this selects "bc". Replacing it with two characters
    // keeps the length at 6, which is why selecting everything then reports 0 to 6.
    edit->SetSel(1, 3);
    edit->SetReplaceSel(L"XY");
    EXPECT_EQ(edit->GetText(), L"aXYdef");
    edit->SetSelAll();
    ::SendMessageW(edit->GetNativeWindow(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 6u);
}

TEST_F(ToolkitWindowTest, TextSetOnAPageNotYetLaidOutShowsFromItsStart) {
    auto* tabs = Find<CTabLayoutUI>(L"tabs");
    auto* edit = Find<CEditUI>(L"page2_edit");
    ASSERT_TRUE(tabs->SelectItem(2));
    edit->SetText(L"abcdef");  // before the page has a size
    Pump();
    pm().UpdateLayout();
    ASSERT_TRUE(::IsWindowVisible(edit->GetNativeWindow()));
    // The low word of the answer is the x position of the first character, and it is negative when
    // the text is scrolled to the left. It has to be read as a signed 16-bit value: 0xFFF0 means
    // -16, not 65520.
    LRESULT first = ::SendMessageW(edit->GetNativeWindow(), EM_POSFROMCHAR, 0, 0);
    EXPECT_GE(static_cast<short>(LOWORD(first)), 0) << "the start of the text is scrolled out of view";
    EXPECT_LT(static_cast<short>(LOWORD(first)), 10);
    DWORD start = 0;
    DWORD end = 0;
    ::SendMessageW(edit->GetNativeWindow(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 6u);  // the caret stays at the end
    EXPECT_EQ(end, 6u);
}

TEST_F(ToolkitWindowTest, TabAndShiftTabMoveFocusThroughTheShownPage) {
    auto focusName = [&]() -> std::wstring {
        CControlUI* focus = pm().GetFocus();
        return focus != nullptr ? focus->GetName().str() : L"(none)";
    };
    Find(L"list")->SetFocus();
    Pump();
    // The order wraps from the last button to the list and on to the first edit. The disabled and
    // hidden buttons are passed over, and so is the close button, which the skin takes out of the
    // tab order.
    const wchar_t* forward[] = {L"user_edit", L"pass_edit", L"ok_btn", L"login_btn", L"list", L"user_edit"};
    for (const wchar_t* expected : forward) {
        duilib_test::PressKey(VK_TAB);
        EXPECT_EQ(focusName(), expected);
    }
    // The native focus follows: an edit's own window, otherwise the skinned window.
    EXPECT_EQ(::GetFocus(), Find<CEditUI>(L"user_edit")->GetNativeWindow());
    // Starts from user_edit, where the forward walk ended, and goes the same ring backwards. It
    // stops on pass_edit, so the page switch below happens while an edit of that page has the
    // focus.
    const wchar_t* backward[] = {L"list", L"login_btn", L"ok_btn", L"pass_edit"};
    for (const wchar_t* expected : backward) {
        duilib_test::PressKey(VK_TAB, true);
        EXPECT_EQ(focusName(), expected);
    }
    // Another page: its own controls only.
    auto* tabs = Find<CTabLayoutUI>(L"tabs");
    ASSERT_TRUE(tabs->SelectItem(1));
    Pump();
    EXPECT_EQ(focusName(), L"(none)");  // the focused edit went away with its page
    // With nothing focused, Tab begins at the first control that can take the focus. That is the
    // list, which stands outside the pages and stays reachable on each of them.
    duilib_test::PressKey(VK_TAB);
    EXPECT_EQ(focusName(), L"list");
    duilib_test::PressKey(VK_TAB);
    EXPECT_EQ(focusName(), L"page1_btn");
    duilib_test::PressKey(VK_TAB);
    EXPECT_EQ(focusName(), L"list");
}

TEST_F(ToolkitWindowTest, EnterInAnEditClicksItsDefaultButton) {
    struct Case {
        const wchar_t* edit;
        const wchar_t* button;
    };
    const Case cases[] = {
        {L"pass_edit", L"login_btn"},  // the edit's own default
        {L"user_edit", L"ok_btn"},     // the page's default
    };
    for (const Case& c : cases) {
        // Clearing per row keeps the click of the previous row out of the count. Otherwise the
        // second row would see two.
        window_->notes.clear();
        Find(c.edit)->SetFocus();
        Pump();
        duilib_test::PressKey(VK_RETURN);
        auto clicks = window_->NotesOf(L"click");
        ASSERT_EQ(clicks.size(), 1u) << testing::PrintToString(std::wstring(c.edit));
        EXPECT_EQ(clicks[0].sender, c.button);
    }
    // A disabled default button is not clicked.
    window_->notes.clear();
    Find(L"login_btn")->SetEnabled(false);
    Find(L"pass_edit")->SetFocus();
    Pump();
    duilib_test::PressKey(VK_RETURN);
    // Counts clicks from any sender. A disabled default button therefore does not hand the key on
    // to the page's own default, ok_btn, which is enabled here.
    EXPECT_EQ(window_->NotesOf(L"click").size(), 0u);
}

TEST_F(ToolkitWindowTest, SpaceOrEnterOnAFocusedButtonClicksIt) {
    Find(L"ok_btn")->SetFocus();
    Pump();
    EXPECT_TRUE(Find(L"ok_btn")->IsFocused());
    // A button has no native window of its own, so the skinned window holds the system focus and
    // the manager passes keys to the focused control.
    EXPECT_EQ(::GetFocus(), hwnd_);
    duilib_test::PressKey(VK_SPACE);
    duilib_test::PressKey(VK_RETURN);
    // ok_btn is both the focused button and the page's default. Enter must click it once and not
    // once for each role, so two keys give two clicks.
    EXPECT_EQ(Count(L"click", L"ok_btn"), 2u);
    EXPECT_EQ(window_->NotesOf(L"click").size(), 2u);
}

// ---- Tab layout and list ---------------------------------------------------------------------------

TEST_F(ToolkitWindowTest, SelectingATabShowsOnlyThatPage) {
    auto* tabs = Find<CTabLayoutUI>(L"tabs");
    EXPECT_EQ(tabs->GetCount(), 3);
    EXPECT_EQ(tabs->GetCurSel(), 0);
    // Starts with the page that is already shown, so selecting the current page has to succeed
    // too.
    for (int page = 0; page < 3; ++page) {
        ASSERT_TRUE(tabs->SelectItem(page));
        pm().UpdateLayout();
        EXPECT_EQ(tabs->GetCurSel(), page);
        for (int other = 0; other < 3; ++other) {
            EXPECT_EQ(tabs->GetItemAt(other)->IsVisible(), other == page) << page << " " << other;
        }
        // Controls of hidden pages are hidden too, native edits included.
        EXPECT_EQ(Find(L"ok_btn")->IsVisible(), page == 0);
        // Native edits are real child windows which the skin's drawing does not cover. They must
        // be hidden explicitly, or an edit of the first page would stay visible on top of the
        // others.
        EXPECT_EQ(::IsWindowVisible(Find<CEditUI>(L"user_edit")->GetNativeWindow()) != FALSE, page == 0);
        EXPECT_EQ(Find(L"page1_btn")->IsVisible(), page == 1);
    }
    // An index out of range, on either side, is refused and leaves the selection as it was, here
    // at page 2.
    EXPECT_FALSE(tabs->SelectItem(3));
    EXPECT_FALSE(tabs->SelectItem(-1));
    EXPECT_EQ(tabs->GetCurSel(), 2);

    // Only the shown page takes input.
    tabs->SelectItem(1);
    pm().UpdateLayout();
    Click(hwnd_, Centre(Find(L"page1_btn")));
    EXPECT_EQ(Count(L"click", L"page1_btn"), 1u);
    // This overload looks for the control at a point. The pages lie over one another in the same
    // area, so it has to pass over those that are hidden.
    EXPECT_EQ(pm().FindControl(Centre(Find(L"page1_btn"))), Find(L"page1_btn"));
    EXPECT_GE(Count(L"selectchanged", L"tabs"), 1u);
}

TEST_F(ToolkitWindowTest, ListRowsFromATemplateCarryTagsAndGiveItemClick) {
    auto* list = Find<CListUI>(L"list");
    const wchar_t* names[] = {L"VELQUORA SSD", L"第二个驱动器", L"Third drive"};
    // Only borrows the rows for the checks below, as the list holds them once they are added. The
    // pointers are not used after the list has been emptied.
    std::vector<CControlUI*> rows;
    for (UINT_PTR i = 0; i < 3; ++i) {
        CDialogBuilder builder;
        CControlUI* row = builder.Create(L"test_row.xml", nullptr, nullptr, &pm());
        ASSERT_NE(row, nullptr) << builder.GetLastErrorMessage().GetData();
        CControlUI* name = pm().FindSubControlByName(row, L"RowName");
        ASSERT_NE(name, nullptr);
        name->SetText(names[i]);
        name->SetToolTip(names[i]);
        row->SetTag(i);
        ASSERT_TRUE(list->Add(row));
        rows.push_back(row);
    }
    EXPECT_EQ(list->GetCount(), 3);
    // Each row's sub-control is found under that row, not under the first row of the same name.
    EXPECT_EQ(pm().FindSubControlByName(rows[1], L"RowName")->GetText(), names[1]);
    EXPECT_TRUE(list->SelectItem(0, false));
    EXPECT_EQ(list->GetCurSel(), 0);
    pm().UpdateLayout();
    // A copy of the rectangle, because the test clicks at the same place again after the row has
    // left the list.
    RECT row1 = rows[1]->GetPos();
    EXPECT_EQ(row1.bottom - row1.top, pm().Scale(44));

    // A click on the row's label still belongs to the row.
    Click(hwnd_, Centre(pm().FindSubControlByName(rows[1], L"RowName")));
    auto clicks = window_->NotesOf(L"itemclick");
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].control, rows[1]);
    // Rows built from one template share the name "row", so the sender's name cannot tell them
    // apart. The tag or the control pointer can, and the tag is what a program sets itself.
    EXPECT_EQ(clicks[0].sender, L"row");
    EXPECT_EQ(clicks[0].tag, 1u);
    EXPECT_EQ(list->GetCurSel(), 1);
    // Clicking a row gives itemclick only. A plain click in addition would make a handler see the
    // same action twice.
    EXPECT_EQ(window_->NotesOf(L"click").size(), 0u);

    // Pressing one row and releasing on another is no click.
    Click(hwnd_, Centre(rows[0]), Centre(rows[2]));
    EXPECT_EQ(window_->NotesOf(L"itemclick").size(), 1u);

    list->RemoveAll();
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_EQ(list->GetCurSel(), -1);
    EXPECT_EQ(pm().FindControl(L"row"), nullptr);
    EXPECT_FALSE(list->SelectItem(0));
    Click(hwnd_, {row1.left + 10, row1.top + 10});
    EXPECT_EQ(window_->NotesOf(L"itemclick").size(), 1u);
}

// ---- Window behaviour -----------------------------------------------------------------------------

TEST_F(ToolkitWindowTest, UnhandledMessagesReachTheCustomHook) {
    // SendMessage returns what the window's hook returned, so 7 shows that the hook's result
    // reaches the sender. The posted message that follows has no result and is checked through the
    // recorded list.
    EXPECT_EQ(::SendMessageW(hwnd_, WM_APP + 3, 0, 0), 7);
    ::PostMessageW(hwnd_, WM_APP + 4, 0, 0);
    Pump();
    ASSERT_EQ(window_->customMessages.size(), 2u);
    EXPECT_EQ(window_->customMessages[1], static_cast<UINT>(WM_APP + 4));
}

TEST_F(ToolkitWindowTest, TheWholeWindowIsClientArea) {
    RECT window{};
    RECT client{};
    ::GetWindowRect(hwnd_, &window);
    ::GetClientRect(hwnd_, &client);
    EXPECT_EQ(client.right, window.right - window.left);
    EXPECT_EQ(client.bottom, window.bottom - window.top);
    // The pointer is converted to the base class before it is compared, since that is the type
    // stored with the window. The address of a base part can differ from that of the whole object.
    EXPECT_EQ(::GetWindowLongPtrW(hwnd_, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(static_cast<CWindowWnd*>(window_)));
    // Created with WS_CAPTION, as programs do; the skin draws the caption instead.
    EXPECT_EQ(::GetWindowLongPtrW(hwnd_, GWL_STYLE) & WS_CAPTION, 0);
}

TEST_F(ToolkitWindowTest, CenterWindowCentresOnTheWorkArea) {
    ::SetWindowPos(hwnd_, nullptr, 3, 5, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    window_->CenterWindow();
    RECT window{};
    ::GetWindowRect(hwnd_, &window);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    ASSERT_TRUE(::GetMonitorInfoW(::MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &info));
    // Halving odd sums drops a half pixel, hence the tolerance of 1. The work area leaves out the
    // taskbar and can differ from the full monitor.
    EXPECT_NEAR((window.left + window.right) / 2, (info.rcWork.left + info.rcWork.right) / 2, 1);
    EXPECT_NEAR((window.top + window.bottom) / 2, (info.rcWork.top + info.rcWork.bottom) / 2, 1);
}

TEST_F(ToolkitWindowTest, MessageLoopDispatchesUntilQuit) {
    ::PostMessageW(hwnd_, WM_APP + 9, 0, 0);
    ::PostQuitMessage(0);
    // The system delivers WM_QUIT only after the messages already posted to the queue, so the
    // custom message is still dispatched although the quit request is pending. With a quit that
    // came first, the list below would be empty.
    CPaintManagerUI::MessageLoop();  // returns at WM_QUIT
    ASSERT_EQ(window_->customMessages.size(), 1u);
    EXPECT_EQ(window_->customMessages[0], static_cast<UINT>(WM_APP + 9));
}

TEST_F(ToolkitWindowTest, ControlsChooseTheirMousePointer) {
    duilib_test::PostMouse(hwnd_, WM_MOUSEMOVE, Centre(Find(L"closebtn")));
    Pump();
    // Sent by hand because posted mouse messages do not make the system ask for the pointer. The
    // low word carries the hit-test result and the high word the mouse message. TRUE tells the
    // system that the pointer has been set.
    EXPECT_EQ(::SendMessageW(hwnd_, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd_), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)), TRUE);
    // System cursors are shared, so loading the same one again gives the same handle and the two
    // can be compared.
    EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32649)));  // IDC_HAND
    duilib_test::PostMouse(hwnd_, WM_MOUSEMOVE, Centre(Find(L"ok_btn")));
    Pump();
    ::SendMessageW(hwnd_, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd_), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)));  // IDC_ARROW, the class cursor
}

// Writes what the window looks like, for people to look at: <build>/screenshots/duilib_test_skin.png.
TEST_F(ToolkitWindowTest, WritesAScreenshot) {
    auto* list = Find<CListUI>(L"list");
    const wchar_t* names[] = {L"VELQUORA SSD", L"备份盘 (E:)"};
    for (UINT_PTR i = 0; i < 2; ++i) {
        CDialogBuilder builder;
        CControlUI* row = builder.Create(L"test_row.xml", nullptr, nullptr, &pm());
        ASSERT_NE(row, nullptr);
        pm().FindSubControlByName(row, L"RowName")->SetText(names[i]);
        row->SetTag(i);
        list->Add(row);
    }
    list->SelectItem(0);
    Find<CEditUI>(L"pass_edit")->SetText(L"hunter2");
    Find(L"user_edit")->SetFocus();
    duilib_test::PostMouse(hwnd_, WM_MOUSEMOVE, Centre(Find(L"ok_btn")));
    ::RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Pump(150);

    RECT rect{};
    ::GetWindowRect(hwnd_, &rect);
    int width = rect.right - rect.left;
    int height = rect.bottom - rect.top;
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, width, height);
    // The bitmap has to be taken out of the device context again before GDI+ reads it, so the
    // object that was selected before is kept here.
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    // Copied from the screen and not from the window's device context, so native child windows and
    // everything else that is visible end up in the picture.
    ASSERT_TRUE(::BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY));
    ::SelectObject(memory, old);

    // Pixels a person would see: the title bar's colour and the page's background.
    COLORREF titleBar = ::GetPixel(screen, rect.left + 300, rect.top + 2);
    // Both points avoid text. The first is 2 pixels from the top, above the title, which begins at
    // 4. The second lies in the filler of the page, which spans 246 to 384.
    COLORREF page = ::GetPixel(screen, rect.left + 400, rect.top + 300);
    EXPECT_EQ(titleBar, RGB(0x1B, 0x2A, 0x41));
    EXPECT_EQ(page, RGB(0xF5, 0xF7, 0xFA));

    Gdiplus::GdiplusStartupInput input;
    // GDI+ must be started before its first call, and the token is needed to shut it down again.
    ULONG_PTR token = 0;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&token, &input, nullptr), Gdiplus::Ok);
    Gdiplus::GpBitmap* image = nullptr;
    ASSERT_EQ(Gdiplus::DllExports::GdipCreateBitmapFromHBITMAP(bitmap, nullptr, &image), Gdiplus::Ok);
    const CLSID pngEncoder = {0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
    // The instance path ends with a backslash, so the relative part can be appended directly.
    // Creating the folder may fail because it is already there, and the result is not checked;
    // saving the picture shows whether the folder can be used.
    std::wstring folder = (CPaintManagerUI::GetInstancePath() + L"..\\screenshots").str();
    ::CreateDirectoryW(folder.c_str(), nullptr);
    std::wstring path = folder + L"\\duilib_test_skin.png";
    EXPECT_EQ(Gdiplus::DllExports::GdipSaveImageToFile(image, path.c_str(), &pngEncoder, nullptr), Gdiplus::Ok);
    // The image has to go before GDI+ is shut down, since disposing of it is itself a GDI+ call.
    Gdiplus::DllExports::GdipDisposeImage(image);
    Gdiplus::GdiplusShutdown(token);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    EXPECT_NE(::GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
}

// ---- Builder without a window ----------------------------------------------------------------------

TEST(DialogBuilderTest, ReportsBrokenAndMissingSkins) {
    // These tests have no fixture and open no window, so each one prepares the toolkit itself
    // before it uses the builder or the paths.
    duilib_test::PrepareToolkit();
    CDialogBuilder builder;
    EXPECT_EQ(builder.Create(L"broken.xml"), nullptr);
    // For a file that cannot be parsed the message gives the position in the file, so that whoever
    // edits a skin can find the mistake.
    EXPECT_NE(builder.GetLastErrorMessage().str().find(L"line"), std::wstring::npos)
        << builder.GetLastErrorMessage().GetData();
    EXPECT_EQ(builder.Create(L"no_such_file.xml"), nullptr);
    EXPECT_FALSE(builder.GetLastErrorMessage().IsEmpty());
    EXPECT_FALSE(CResourceManager::GetInstance().LoadResource(L"no_such_res.xml"));
}

// A skin file is read whole before it is parsed: exactly its bytes, and nothing from a file that is
// too large, empty or being written.
TEST(DialogBuilderTest, ReadsASkinFileWholeOrNotAtAll) {
    duilib_test::PrepareToolkit();
    const std::wstring folder = testsupport::TemporaryFolderFor(L"skin-files");
    ASSERT_TRUE(testsupport::MakeTestFolder(folder));
    // The destructor runs on each way out of the test, including the early return of a failed
    // fatal check. The handle opened in the loop is closed before that, so it does not keep a file
    // from being deleted.
    struct Cleanup {
        std::wstring folder;
        ~Cleanup() { testsupport::DeleteFolderTree(folder); }
    } cleanup{folder};
    // Odd lengths: a stream longer than the file would end in bytes the reader rejects.
    const std::string row = "<HorizontalLayout name=\"row\"><Label name=\"odd\" text=\"x\"/></HorizontalLayout>";
    struct Case {
        const wchar_t* file;
        std::string text;
        bool holdForWriting;
        bool builds;
    };
    // The large file is the same valid row followed by 5 MiB of blanks, so only its size can be
    // the reason for refusing it. In the same way, the last row has valid text and fails only
    // because another handle is writing to it.
    const Case cases[] = {
        {L"row.xml", row, false, true},
        {L"row_crlf.xml", row + "\r\n", false, true},
        {L"empty.xml", "", false, false},
        {L"large.xml", row + std::string(5 * 1024 * 1024, ' '), false, false},
        {L"being_written.xml", row, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file);
        const std::wstring path = folder + L"\\" + c.file;
        ASSERT_TRUE(testsupport::WriteTestFile(path, c.text));
        base::UniqueFileHandle writer;
        if (c.holdForWriting) {
            // The holder shares both reading and writing, so it does not itself keep the reader
            // out. The reader is refused because it does not accept that somebody else has the
            // file open for writing.
            writer.reset(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
            ASSERT_TRUE(writer);
        }
        CPaintManagerUI manager;
        // A new builder for each row, so the error text belongs to this file and cannot be left
        // over from the one before.
        CDialogBuilder builder;
        CControlUI* root = builder.Create(path.c_str(), nullptr, nullptr, &manager);
        EXPECT_EQ(root != nullptr, c.builds) << builder.GetLastErrorMessage().GetData();
        if (root != nullptr) {
            EXPECT_NE(manager.FindSubControlByName(root, L"odd"), nullptr);
            // The tree was built without a parent, so the test owns it. It is deleted while the
            // manager it was built with still exists.
            delete root;
        } else {
            EXPECT_FALSE(builder.GetLastErrorMessage().IsEmpty());
        }
    }
}

TEST(DialogBuilderTest, UsesTheCallbackForUnknownClassesAndSkipsTheRest) {
    duilib_test::PrepareToolkit();
    struct Callback : IDialogBuilderCallback {
        int calls = 0;
        CControlUI* CreateControl(LPCWSTR className) override {
            ++calls;
            // The new control is handed over to the builder, which puts it into the row. It is
            // released with the row, not by the callback.
            if (std::wstring(className) == L"Gauge") {
                auto* control = new CControlUI();
                control->SetToolTip(L"made by the callback");
                return control;
            }
            // Null means that the callback does not know the class either. The builder then leaves
            // out that element and goes on with the next one.
            return nullptr;
        }
    } callback;
    CPaintManagerUI manager;
    CDialogBuilder builder;
    CControlUI* row = builder.Create(L"custom_row.xml", nullptr, &callback, &manager);
    ASSERT_NE(row, nullptr);
    // One call for Gauge and one for Frobnicator. Classes that the toolkit knows itself are built
    // without asking the callback.
    EXPECT_EQ(callback.calls, 2);
    CControlUI* gauge = manager.FindSubControlByName(row, L"gauge");
    ASSERT_NE(gauge, nullptr);
    EXPECT_EQ(gauge->GetToolTip(), L"made by the callback");
    // The width comes from the skin, while the tooltip was set by the callback. The builder
    // applies the element's attributes to a control it did not create and keeps what was already
    // set.
    EXPECT_EQ(gauge->GetFixedWidth(), 40);
    EXPECT_EQ(manager.FindSubControlByName(row, L"unknown"), nullptr);
    EXPECT_NE(manager.FindSubControlByName(row, L"after_unknown"), nullptr);
    // Skipping a class is not a failure of the whole build: the row is returned, but the message
    // still names the class. A non-null result therefore does not imply an empty message.
    EXPECT_NE(builder.GetLastErrorMessage().str().find(L"Frobnicator"), std::wstring::npos);
    // A tree with a parent container belongs to it.
    CContainerUI parent;
    CControlUI* child = builder.Create(L"test_row.xml", nullptr, nullptr, nullptr, &parent);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(parent.GetItemAt(0), child);
    EXPECT_EQ(child->GetParent(), &parent);
    // Only this row was built without a parent. The second tree must not be deleted here, as it
    // goes with its container.
    delete row;
}

TEST(DialogBuilderTest, TabLayoutShowsTheSkinsSelectedPage) {
    duilib_test::PrepareToolkit();
    CDialogBuilder builder;
    auto* tabs = dynamic_cast<CTabLayoutUI*>(builder.Create(L"tabs_selected.xml"));
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->GetCurSel(), 1);
    EXPECT_FALSE(tabs->GetItemAt(0)->IsVisible());
    EXPECT_TRUE(tabs->GetItemAt(1)->IsVisible());
    EXPECT_FALSE(tabs->GetItemAt(2)->IsVisible());
    // A page inserted before the shown one keeps that page shown.
    auto* inserted = new CLabelUI();
    ASSERT_TRUE(tabs->AddAt(inserted, 0));
    // The index moves from 1 to 2 because the page itself stays selected and not its position. An
    // index left at 1 would point to another page than the one on view.
    EXPECT_EQ(tabs->GetCurSel(), 2);
    EXPECT_TRUE(tabs->GetItemAt(2)->IsVisible());
    EXPECT_FALSE(inserted->IsVisible());
    // Removing the shown page shows a neighbour.
    ASSERT_TRUE(tabs->Remove(tabs->GetItemAt(2)));
    EXPECT_EQ(tabs->GetCount(), 3);
    // Which neighbour takes over is left open. The index only has to be valid, and this is checked
    // first because the next line uses it to fetch the page.
    ASSERT_GE(tabs->GetCurSel(), 0);
    EXPECT_TRUE(tabs->GetItemAt(tabs->GetCurSel())->IsVisible());
    delete tabs;
}

TEST(DialogBuilderTest, WindowWithoutItsSkinIsNotCreated) {
    bool final = false;
    TestWindow* window = duilib_test::OpenWindow(L"no_such_skin.xml", &final);
    EXPECT_EQ(window, nullptr);
    EXPECT_TRUE(final);  // the object was released through OnFinalMessage
}

TEST(PathTest, InstanceAndResourcePaths) {
    duilib_test::PrepareToolkit();
    wchar_t module[MAX_PATH] = {};
    ASSERT_GT(::GetModuleFileNameW(nullptr, module, MAX_PATH), 0u);
    std::wstring folder = module;
    // Cuts the file name off but keeps the backslash: C:\\build\\tests.exe gives C:\\build\\. The
    // instance path ends with the separator in the same way.
    folder.resize(folder.find_last_of(L'\\') + 1);
    EXPECT_EQ(CPaintManagerUI::GetInstancePath(), folder.c_str());
    // The resource path is shared by the whole process, so the old value has to be put back for
    // the tests that run later. The checks in between are non-fatal, so the restoring line is
    // still reached when one of them fails.
    CDuiString saved = CPaintManagerUI::GetResourcePath();
    CPaintManagerUI::SetResourcePath(L"C:\\skins");
    EXPECT_EQ(CPaintManagerUI::GetResourcePath(), L"C:\\skins\\");  // the separator is added
    CPaintManagerUI::SetResourcePath(L"C:\\skins\\");
    EXPECT_EQ(CPaintManagerUI::GetResourcePath(), L"C:\\skins\\");
    CPaintManagerUI::SetResourcePath(saved);
    EXPECT_EQ(CPaintManagerUI::GetResourcePath(), folder + L"duilib_test_skin\\");
}

TEST(StringTest, BehavesAsAValue) {
    CDuiString a(L"abc");
    CDuiString b = a;
    // Appending to the copy must leave the original alone, which the next two checks confirm. A
    // buffer shared between the two would change both.
    b += L"def";
    EXPECT_EQ(a, L"abc");
    EXPECT_EQ(b, L"abcdef");
    EXPECT_EQ(b.GetLength(), 6);
    EXPECT_TRUE(a != L"abd");
    EXPECT_EQ(L"x" + a + L"y", L"xabcy");
    // A null pointer gives an empty string and not a crash, so results that may be null can be
    // passed in directly.
    CDuiString empty(nullptr);
    EXPECT_TRUE(empty.IsEmpty());
    b.Empty();
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_STREQ(static_cast<LPCWSTR>(a), L"abc");
    EXPECT_EQ(CDuiString(std::wstring(L"w")).str(), L"w");
}

}  // namespace
