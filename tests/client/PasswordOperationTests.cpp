// The password operations as the drive's owner works them: real clicks and keys into the window,
// message boxes answered, and what the emulated drive holds afterwards.

#include "MainWindowFixture.h"
#include "SecretSearch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace DuiLib;

namespace {


// Works the window through its real controls and compares what it shows with what the emulated
// drive reports. A test opens the window on a drive in a chosen state, acts through driver_, then
// waits with a time limit, because a result can arrive after the click has returned. Failures and
// delays are set in the drive through drives_->Run before the action they are meant for. Where a
// box is expected, a MessageBoxPerson or a thread of the test answers it from outside the window's
// thread, and the tests of copies in memory and of the input filter come last.
class PasswordOperationTest : public MainWindowTest {
protected:
    // The default limit suits a page that follows the drive's detach and attach; a test passes
    // kWorkerMs where a call to the drive has to end first.
    bool WaitForPage(int page, unsigned long timeoutMs = kDeviceChangeMs) {
        return WaitFor([&] { return driver_.Page() == page; }, timeoutMs);
    }
    // Waits for at least this many boxes, so a surplus box does not make it time out. A test that
    // needs the exact number compares Count() afterwards.
    bool WaitForBoxes(const MessageBoxPerson& person, std::size_t count) {
        return WaitFor([&] { return person.Count() >= count; }, kWorkerMs);
    }
    // The drive's own answer, once the window has seen it detach and attach again.
    bool WaitForState(const std::wstring& serial, const std::string& state) {
        return WaitFor([&] { return DriveState(serial) == state; }, kDeviceChangeMs);
    }
};

// ---- Unlock ------------------------------------------------------------------------------------------

TEST_F(PasswordOperationTest, UnlockOpensTheDriveAndShowsItsCapacity) {
    const std::wstring serial = L"VQPASS000001";
    // The options set the drive's starting state and the last argument is the page the window must
    // open on. A password without --locked gives an unlocked drive, and empty options give one
    // without a password, as the pages expected in other tests show.
    ASSERT_TRUE(OpenOn(serial, L"--password abc123 --locked", kPageLocked));
    // The page took the keyboard: the owner types at once and presses Enter.
    EXPECT_TRUE(driver_.HasFocus(L"login_edit"));
    // A marker planted in the capacity label: if the unlock did not rewrite the label, the marker
    // would still be there at the end.
    driver_.Find(L"TotalSize_Manager")->SetText(L"stale");
    ASSERT_TRUE(driver_.Type(L"login_edit", L"abc123"));
    driver_.PressEnter();
    ASSERT_TRUE(WaitForPage(kPageUnlocked, kWorkerMs));
    EXPECT_EQ(DriveState(serial), "unlocked");
    EXPECT_EQ(driver_.Text(L"login_edit"), L"");
    EXPECT_NE(driver_.Text(L"TotalSize_Manager"), L"stale");
    // The bare caption is also ruled out, so the label must have been rewritten with something
    // more than its caption.
    EXPECT_NE(driver_.Text(L"TotalSize_Manager"), GetLangText(L"TIPS_Info_Total_Space"));
    EXPECT_GT(driver_.SliderValue(L"slider_operator_size_Manager"), 0);
}

TEST_F(PasswordOperationTest, WrongPasswordKeepsTheTextSelected) {
    const std::wstring serial = L"VQPASS000002";
    ASSERT_TRUE(OpenOn(serial, L"--password abc123 --locked", kPageLocked));
    // Made before the click, so that someone is there to answer: the box holds the window's thread
    // in its modal loop until a button is pressed.
    MessageBoxPerson person(driver_.handle());
    ASSERT_TRUE(driver_.Type(L"login_edit", L"wrong9"));
    ASSERT_TRUE(driver_.Click(L"login_btn"));
    ASSERT_TRUE(WaitForBoxes(person, 1));
    // The box is recorded on the person's thread. Pumping here lets messages still queued for the
    // window be handled before its focus and selection are read.
    PumpMessages();
    const std::vector<AnsweredBox> boxes = person.Boxes();
    EXPECT_EQ(boxes[0].text, GetLangText(L"TIPS_Alert_Unlock_Fail"));
    EXPECT_EQ(boxes[0].caption, GetLangText(L"MessageBoxPrompts"));
    EXPECT_EQ(driver_.Page(), kPageLocked);
    EXPECT_EQ(driver_.Text(L"login_edit"), L"wrong9");
    EXPECT_TRUE(driver_.HasFocus(L"login_edit"));
    // The range 0 to 6 covers all six characters typed, which is why the next typing replaces them
    // instead of adding to them.
    EXPECT_EQ(driver_.Selection(L"login_edit"), std::make_pair(DWORD{0}, DWORD{6}));
    EXPECT_EQ(DriveState(serial), "locked");

    // Typing replaces the selected text; the right password opens the drive.
    ASSERT_TRUE(driver_.Type(L"login_edit", L"abc123"));
    EXPECT_EQ(driver_.Text(L"login_edit"), L"abc123");
    driver_.PressEnter();
    ASSERT_TRUE(WaitForPage(kPageUnlocked, kWorkerMs));
    // Still the one box from the wrong password: the successful unlock brought no box of its own.
    EXPECT_EQ(person.Count(), 1u);
}

TEST_F(PasswordOperationTest, EmptyPasswordAsksNothingOfTheDrive) {
    const std::wstring serial = L"VQPASS000003";
    ASSERT_TRUE(OpenOn(serial, L"--password abc123 --locked", kPageLocked));
    // Makes one login fail and serves as a detector: whichever login reaches the drive first uses
    // the failure up.
    ASSERT_EQ(drives_->Run(L"fail " + serial + L" AP_Login 1"), 0);
    // Moves the focus off the password field first; otherwise the check after the click would pass
    // even if the click did nothing.
    driver_.Find(L"lost_passwd_btn")->SetFocus();
    PumpMessages();
    ASSERT_TRUE(driver_.Click(L"login_btn"));
    EXPECT_TRUE(driver_.HasFocus(L"login_edit"));
    // The injected failure was not used up: no call reached the drive.
    ASSERT_TRUE(driver_.Type(L"login_edit", L"abc123"));
    MessageBoxPerson person(driver_.handle());
    driver_.PressEnter();
    // The password is right this time, so the box can only come from the failure still waiting.
    // Had the empty click reached the drive, this login would have opened it.
    ASSERT_TRUE(WaitForBoxes(person, 1));
    EXPECT_EQ(DriveState(serial), "locked");
}

// The window stays usable while the drive takes its time to answer.
TEST_F(PasswordOperationTest, WindowAnswersWhileTheUnlockRuns) {
    const std::wstring serial = L"VQPASS000004";
    ASSERT_TRUE(OpenOn(serial, L"--password abc123 --locked", kPageLocked));
    // The login takes four seconds, and the checks up to the return from the reset page are meant
    // to run within that time.
    ASSERT_EQ(drives_->Run(L"delay " + serial + L" AP_Login 4000"), 0);
    ASSERT_TRUE(driver_.Type(L"login_edit", L"abc123"));
    ASSERT_TRUE(driver_.Click(L"login_btn"));
    // The click came back before the drive answered.
    EXPECT_EQ(DriveState(serial), "locked");
    EXPECT_EQ(driver_.Page(), kPageLocked);
    DWORD_PTR answer = 0;
    // WM_NULL asks nothing of the window. The check rests on the return value, which is zero on a
    // failure or time-out; the variable answer only takes the message's result.
    EXPECT_NE(::SendMessageTimeoutW(driver_.handle(), WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &answer), 0);
    ASSERT_TRUE(driver_.Click(L"lost_passwd_btn"));
    // Another page opens while the login is still pending, which a click handler that waited for
    // the drive would hold up.
    EXPECT_EQ(driver_.Page(), kPageReset);
    ASSERT_TRUE(driver_.Click(L"back_btn"));
    ASSERT_TRUE(WaitForPage(kPageUnlocked, kWorkerMs));
    EXPECT_EQ(DriveState(serial), "unlocked");
}

// Two clicks while the drive is slow: the first click's password reaches the drive, alone; the
// second click is ignored while the first unlock runs.
TEST_F(PasswordOperationTest, SecondClickDuringAnUnlockIsIgnored) {
    const std::wstring serial = L"VQPASS000005";
    ASSERT_TRUE(OpenOn(serial, L"--password abc123 --locked", kPageLocked));
    ASSERT_EQ(drives_->Run(L"delay " + serial + L" AP_Login 2000"), 0);
    MessageBoxPerson person(driver_.handle());
    ASSERT_TRUE(driver_.Type(L"login_edit", L"abc123"));
    ASSERT_TRUE(driver_.Click(L"login_btn"));
    // A different password goes in before the second click, so the list of logins sent can tell
    // which click reached the drive.
    driver_.Find(L"login_edit")->SetText(L"wrong9");
    (void)driver_.Click(L"login_btn");
    ASSERT_TRUE(WaitForPage(kPageUnlocked, kWorkerMs));
    // The condition never holds, so this spends the whole three seconds. That is longer than the
    // two-second delay, which gives a second login time to end and show its box before the count
    // is checked.
    WaitFor([] { return false; }, 3000);
    EXPECT_EQ(person.Count(), 0u);
    EXPECT_EQ(DriveState(serial), "unlocked");
    // Both passwords are offered to the search and only the first may come back, once. The drive's
    // state alone would not show that a second login had been sent.
    EXPECT_EQ(drives_->LoginsSent(serial, {"abc123", "wrong9"}), std::vector<std::string>{"abc123"});
}

// The window is asked to close while its message box waits for an answer: it stays until the
// box is answered, then closes.
TEST_F(PasswordOperationTest, CloseWhileAMessageBoxWaitsHappensAfterIt) {
    const std::wstring serial = L"VQPASS000015";
    ASSERT_TRUE(OpenOn(serial, L"--password abc123 --locked", kPageLocked));
    // Kept in a local because the person's thread and the final wait both need the handle, the
    // latter after the window may be gone.
    const HWND window = driver_.handle();
    std::atomic<bool> stillThere{false};
    std::atomic<bool> answered{false};
    // A thread of its own takes the place of MessageBoxPerson here, because the close has to be
    // posted while the box is open and the answer must be held back for a while.
    std::thread person([&] {
        HWND box = nullptr;
        // The limit lets the thread end, and the join below return, even if no box ever appears.
        const ULONGLONG end = ::GetTickCount64() + kWorkerMs;
        while (box == nullptr && ::GetTickCount64() < end) {
            ::Sleep(50);
            // #32770 is the window class of system dialogs, message boxes included. The owner is
            // compared as well, so that a dialog of another window is not answered.
            HWND candidate = ::FindWindowW(L"#32770", nullptr);
            if (candidate != nullptr && ::GetWindow(candidate, GW_OWNER) == window) {
                box = candidate;
            }
        }
        // Leaves answered false, so a box that never came shows up as a failed expectation after
        // the join.
        if (box == nullptr) {
            return;
        }
        ::PostMessageW(window, WM_CLOSE, 0, 0);
        ::Sleep(700);
        // Read 700 ms after the close was posted and before the box is answered: a window that
        // closed at once would be gone by now, or its box would.
        stillThere = ::IsWindow(window) && ::IsWindow(box);
        ::PostMessageW(box, WM_COMMAND, IDOK, 0);
        answered = true;
    });
    ASSERT_TRUE(driver_.Type(L"login_edit", L"wrong9"));
    ASSERT_TRUE(driver_.Click(L"login_btn"));
    // Both conditions are needed: a window that vanished without an answered box must not count as
    // a proper close.
    const bool closed = WaitFor([&] { return answered.load() && !::IsWindow(window); }, kWorkerMs);
    // Joined before the flags are checked, so that they hold their final values.
    person.join();
    EXPECT_TRUE(answered.load());
    EXPECT_TRUE(stillThere.load());
    EXPECT_TRUE(closed);
}

// ---- Set password -------------------------------------------------------------------------------------

TEST_F(PasswordOperationTest, SetPasswordRestartsTheDriveLocked) {
    const std::wstring serial = L"VQPASS000006";
    ASSERT_TRUE(OpenOn(serial, L"", kPageNoPassword));
    ASSERT_TRUE(driver_.Click(L"Btn_Encrypt"));
    ASSERT_EQ(driver_.Page(), kPageSetPassword);
    EXPECT_TRUE(driver_.HasFocus(L"create_first_edit"));
    ASSERT_TRUE(driver_.Type(L"create_first_edit", L"newPass7"));
    ASSERT_TRUE(driver_.Type(L"create_sec_edit", L"newPass7"));
    driver_.PressEnter();
    // The drive's answer comes from a job: the fields are emptied once it has ended.
    EXPECT_TRUE(WaitFor([&] { return driver_.Text(L"create_first_edit").empty(); }, kWorkerMs));
    EXPECT_EQ(driver_.Text(L"create_first_edit"), L"");
    EXPECT_EQ(driver_.Text(L"create_sec_edit"), L"");
    // The chip restarts with the password in force: the drive comes back locked.
    ASSERT_TRUE(WaitForPage(kPageLocked));
    EXPECT_EQ(DriveState(serial), "locked");
    EXPECT_TRUE(DriveHasPassword(serial, L"newPass7"));
    // The drive went away and came back under the same serial; a single row shows that it was not
    // listed a second time.
    EXPECT_EQ(driver_.RowCount(), 1);
}

// A slow drive keeps no one waiting: the window answers while the set and the change run, their
// buttons unavailable until the drive has answered.
TEST_F(PasswordOperationTest, WindowAnswersWhileSetAndChangeRun) {
    const std::wstring serial = L"VQPASS000016";
    ASSERT_TRUE(OpenOn(serial, L"", kPageNoPassword));
    ASSERT_EQ(drives_->Run(L"delay " + serial + L" AP_SetPwd 3000"), 0);
    ASSERT_TRUE(driver_.Click(L"Btn_Encrypt"));
    driver_.Find(L"create_first_edit")->SetText(L"slow12");
    driver_.Find(L"create_sec_edit")->SetText(L"slow12");
    ASSERT_TRUE(driver_.Click(L"create_confirm_btn"));
    DWORD_PTR answer = 0;
    EXPECT_NE(::SendMessageTimeoutW(driver_.handle(), WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &answer), 0);
    EXPECT_FALSE(driver_.Find(L"create_confirm_btn")->IsEnabled());
    // The drive still has no password, which shows that the checks above ran before the delayed
    // call had taken effect.
    EXPECT_EQ(DriveState(serial), "no-password");
    ASSERT_TRUE(WaitForPage(kPageLocked, kWorkerMs));
    EXPECT_TRUE(DriveHasPassword(serial, L"slow12"));

    ASSERT_EQ(drives_->Run(L"heal " + serial), 0);
    ASSERT_TRUE(driver_.Type(L"login_edit", L"slow12"));
    ASSERT_TRUE(driver_.Click(L"login_btn"));
    ASSERT_TRUE(WaitForPage(kPageUnlocked, kWorkerMs));
    ASSERT_EQ(drives_->Run(L"delay " + serial + L" AP_ChangePwd 3000"), 0);
    ASSERT_TRUE(driver_.Click(L"modifylock_btn"));
    driver_.Find(L"modify_Old_edit")->SetText(L"slow12");
    driver_.Find(L"modify_first_edit")->SetText(L"slow34");
    driver_.Find(L"modify_sec_edit")->SetText(L"slow34");
    ASSERT_TRUE(driver_.Click(L"modify_confirm_btn"));
    EXPECT_NE(::SendMessageTimeoutW(driver_.handle(), WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &answer), 0);
    EXPECT_FALSE(driver_.Find(L"modify_confirm_btn")->IsEnabled());
    // The page changes only after the drive has answered, so during the three-second delay the
    // change page must still be showing.
    EXPECT_EQ(driver_.Page(), kPageChangePassword);
    ASSERT_TRUE(WaitForPage(kPageUnlocked, kWorkerMs));
    // The button is enabled again although its page has been left, so the next visit finds it
    // usable.
    EXPECT_TRUE(driver_.Find(L"modify_confirm_btn")->IsEnabled());
    EXPECT_TRUE(DriveHasPassword(serial, L"slow34"));
}

TEST_F(PasswordOperationTest, SetPasswordRefusals) {
    const std::wstring serial = L"VQPASS000007";
    ASSERT_TRUE(OpenOn(serial, L"", kPageNoPassword));
    struct Case {
        const char* name;
        std::wstring first;
        std::wstring second;
        const wchar_t* messageKey;  // null: no message box
        const wchar_t* focused;
    };
    // The focus is expected on the field to correct: the empty one, or the repetition when the two
    // differ, here by their last letter only.
    const Case cases[] = {
        {"first empty", L"", L"abc", nullptr, L"create_first_edit"},
        {"second empty", L"abc", L"", nullptr, L"create_sec_edit"},
        {"differ", L"abc", L"abd", L"TIPS_Alert_Not_Same_Password", L"create_sec_edit"},
    };
    MessageBoxPerson person(driver_.handle());
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        ASSERT_TRUE(driver_.Click(L"Btn_Encrypt"));
        driver_.Find(L"create_first_edit")->SetText(item.first.c_str());
        driver_.Find(L"create_sec_edit")->SetText(item.second.c_str());
        // One person serves all cases and its boxes add up, so each case counts from where it
        // started. In the third case this is 0 and the count must reach 1.
        const std::size_t before = person.Count();
        ASSERT_TRUE(driver_.Click(L"create_confirm_btn"));
        if (item.messageKey != nullptr) {
            ASSERT_TRUE(WaitForBoxes(person, before + 1));
            EXPECT_EQ(person.Boxes().back().text, GetLangText(item.messageKey));
        }
        PumpMessages();
        // An exact count after the wait catches a box where none was expected, as well as a second
        // one where a single box was.
        EXPECT_EQ(person.Count(), before + (item.messageKey != nullptr ? 1 : 0));
        EXPECT_TRUE(driver_.HasFocus(item.focused));
        EXPECT_EQ(driver_.Page(), kPageSetPassword);
        EXPECT_EQ(DriveState(serial), "no-password");
    }

    // The drive refuses: one message, the fields keep their text.
    ASSERT_EQ(drives_->Run(L"fail " + serial + L" AP_SetPwd 1"), 0);
    driver_.Find(L"create_first_edit")->SetText(L"abc");
    driver_.Find(L"create_sec_edit")->SetText(L"abc");
    // The box of the "differ" case is already counted, so this is 1 and the refusal must bring the
    // count to 2.
    const std::size_t before = person.Count();
    ASSERT_TRUE(driver_.Click(L"create_confirm_btn"));
    ASSERT_TRUE(WaitForBoxes(person, before + 1));
    // Half a second more in which a second box could appear, so that the exact count below means
    // something.
    WaitFor([] { return false; }, 500);
    ASSERT_EQ(person.Count(), before + 1);
    EXPECT_EQ(person.Boxes().back().text, GetLangText(L"TIPS_Alert_Set_Password_Fail"));
    EXPECT_EQ(driver_.Text(L"create_first_edit"), L"abc");
    EXPECT_EQ(driver_.Text(L"create_sec_edit"), L"abc");
    EXPECT_EQ(DriveState(serial), "no-password");
}

// A password the system's code page cannot hold exactly never reaches the drive altered.
TEST_F(PasswordOperationTest, PasswordTheCodePageCannotHoldIsRefused) {
    const std::wstring serial = L"VQPASS000008";
    ASSERT_TRUE(OpenOn(serial, L"", kPageNoPassword));
    const std::wstring ideographs = L"\u4e2d\u6587\u5bc6\u7801";  // four CJK ideographs
    // The outcome depends on the ANSI code page of the machine running the test, so one of two
    // sets of checks is chosen at run time.
    const bool holdsThem = ::GetACP() == 936 || ::GetACP() == 932 || ::GetACP() == 950;
    MessageBoxPerson person(driver_.handle());
    ASSERT_TRUE(driver_.Click(L"Btn_Encrypt"));
    ASSERT_TRUE(driver_.Type(L"create_first_edit", ideographs));
    ASSERT_TRUE(driver_.Type(L"create_sec_edit", ideographs));
    // The input filter lets ideographs through, so a refusal has to come from the confirm button
    // and not from the typing.
    EXPECT_EQ(driver_.Text(L"create_first_edit"), ideographs);
    ASSERT_TRUE(driver_.Click(L"create_confirm_btn"));
    if (holdsThem) {
        ASSERT_TRUE(WaitForPage(kPageLocked));
        EXPECT_TRUE(DriveHasPassword(serial, ideographs));
        // Question marks are what a lossy conversion usually leaves in place of characters it
        // cannot hold; a drive that opened with them would have stored an altered password.
        EXPECT_FALSE(DriveHasPassword(serial, L"????"));
        EXPECT_EQ(person.Count(), 0u);
    } else {
        ASSERT_TRUE(WaitForBoxes(person, 1));
        EXPECT_EQ(person.Boxes()[0].text, GetLangText(L"TIPS_Alert_Password_Unusable"));
        EXPECT_EQ(DriveState(serial), "no-password");
        EXPECT_TRUE(driver_.HasFocus(L"create_first_edit"));
        // All four characters are selected, so the next typing replaces the refused password.
        EXPECT_EQ(driver_.Selection(L"create_first_edit"), std::make_pair(DWORD{0}, DWORD{4}));
    }
}

// ---- Remove password ------------------------------------------------------------------------------------

TEST_F(PasswordOperationTest, RemovePasswordOpensTheDriveForGood) {
    const std::wstring serial = L"VQPASS000009";
    ASSERT_TRUE(OpenOn(serial, L"--password abc123", kPageUnlocked));
    // This button only leads to the removal page; the removal itself starts with
    // delete_confirm_btn.
    ASSERT_TRUE(driver_.Click(L"unlock_btn"));
    ASSERT_EQ(driver_.Page(), kPageRemovePassword);
    ASSERT_TRUE(driver_.Click(L"delete_confirm_btn"));
    // The drive restarts without a password; its detach enables the button again.
    ASSERT_TRUE(WaitForPage(kPageNoPassword));
    EXPECT_EQ(DriveState(serial), "no-password");
    EXPECT_TRUE(driver_.Find(L"delete_confirm_btn")->IsEnabled());
}

// A refused removal leaves the page usable: the confirm button is enabled again for a retry.
TEST_F(PasswordOperationTest, RemovePasswordRefusedEnablesTheButtonAgain) {
    const std::wstring serial = L"VQPASS000010";
    ASSERT_TRUE(OpenOn(serial, L"--password abc123", kPageUnlocked));
    // Only one call is made to fail. The first click uses that up, which is what lets the retry at
    // the end succeed.
    ASSERT_EQ(drives_->Run(L"fail " + serial + L" AP_EraseSecurityInfoSafeMode 1"), 0);
    MessageBoxPerson person(driver_.handle());
    ASSERT_TRUE(driver_.Click(L"unlock_btn"));
    ASSERT_TRUE(driver_.Click(L"delete_confirm_btn"));
    ASSERT_TRUE(WaitForBoxes(person, 1));
    EXPECT_EQ(person.Boxes()[0].text, GetLangText(L"TIPS_Alert_Close_Password_Fail"));
    // The button is waited for separately, because a box already counted does not mean that the
    // window has finished handling the refusal.
    ASSERT_TRUE(WaitFor([&] { return driver_.Find(L"delete_confirm_btn")->IsEnabled(); }, testsupport::kWindowFollowsMs));
    EXPECT_EQ(driver_.Page(), kPageRemovePassword);
    EXPECT_EQ(DriveState(serial), "unlocked");
    // The refusal must leave the drive as it was: still open, and still protected by the same
    // password.
    EXPECT_TRUE(DriveHasPassword(serial, L"abc123"));
    // The retry goes through.
    ASSERT_TRUE(driver_.Click(L"delete_confirm_btn"));
    ASSERT_TRUE(WaitForPage(kPageNoPassword));
    EXPECT_EQ(DriveState(serial), "no-password");
}

// ---- Change password ------------------------------------------------------------------------------------

TEST_F(PasswordOperationTest, ChangePasswordKeepsTheDriveOpen) {
    const std::wstring serial = L"VQPASS000011";
    ASSERT_TRUE(OpenOn(serial, L"--password abc123", kPageUnlocked));
    ASSERT_TRUE(driver_.Click(L"modifylock_btn"));
    ASSERT_EQ(driver_.Page(), kPageChangePassword);
    EXPECT_TRUE(driver_.HasFocus(L"modify_Old_edit"));
    ASSERT_TRUE(driver_.Type(L"modify_Old_edit", L"abc123"));
    ASSERT_TRUE(driver_.Type(L"modify_first_edit", L"xyz789"));
    ASSERT_TRUE(driver_.Type(L"modify_sec_edit", L"xyz789"));
    driver_.PressEnter();
    // The drive's answer comes from a job: the window shows it once the job has ended.
    EXPECT_TRUE(WaitForPage(kPageUnlocked, kWorkerMs));
    // After a success all three fields must be empty, the current password included; a refusal
    // keeps their text, as the next test checks.
    for (const wchar_t* field : {L"modify_Old_edit", L"modify_first_edit", L"modify_sec_edit"}) {
        EXPECT_EQ(driver_.Text(field), L"");
    }
    EXPECT_EQ(DriveState(serial), "unlocked");
    EXPECT_TRUE(DriveHasPassword(serial, L"xyz789"));
    // Both directions are checked: a drive that accepted the old password next to the new one
    // would pass the line above.
    EXPECT_FALSE(DriveHasPassword(serial, L"abc123"));
}

TEST_F(PasswordOperationTest, ChangePasswordRefusals) {
    const std::wstring serial = L"VQPASS000012";
    ASSERT_TRUE(OpenOn(serial, L"--password abc123", kPageUnlocked));
    struct Case {
        const char* name;
        std::wstring current;
        std::wstring replacement;
        std::wstring repetition;
        // Null means that no message box may appear.
        const wchar_t* messageKey;
        // Null means that the focus is not checked for this case.
        const wchar_t* focused;
    };
    // The cases run from omissions to refusals with a box. The wrong current password holds a
    // blank and an exclamation mark, and the long one has 32 characters; both stay in the field
    // whole, because neither the filter nor the limit of twelve applies to it. The long one must
    // bring the message for an unusable password, not the one for a failed change.
    const Case cases[] = {
        {"new empty", L"abc123", L"", L"xyz", nullptr, L"modify_first_edit"},
        {"repetition empty", L"abc123", L"xyz", L"", nullptr, L"modify_sec_edit"},
        {"current empty", L"", L"xyz", L"xyz", nullptr, L"modify_Old_edit"},
        {"differ", L"abc123", L"xyz", L"xyw", L"TIPS_Alert_Not_Same_Password", L"modify_sec_edit"},
        {"wrong current", L"nope 1!", L"xyz", L"xyz", L"TIPS_Alert_Modif_Password_Fail", nullptr},
        {"current too long", std::wstring(32, L'a'), L"xyz", L"xyz", L"TIPS_Alert_Password_Unusable",
         L"modify_Old_edit"},
    };
    MessageBoxPerson person(driver_.handle());
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        ASSERT_TRUE(driver_.Click(L"modifylock_btn"));
        driver_.Find(L"modify_Old_edit")->SetText(item.current.c_str());
        driver_.Find(L"modify_first_edit")->SetText(item.replacement.c_str());
        driver_.Find(L"modify_sec_edit")->SetText(item.repetition.c_str());
        // Counted anew for each case, since the boxes of earlier cases stay in the list. "differ"
        // starts at 0, "wrong current" at 1 and "current too long" at 2.
        const std::size_t before = person.Count();
        ASSERT_TRUE(driver_.Click(L"modify_confirm_btn"));
        if (item.messageKey != nullptr) {
            ASSERT_TRUE(WaitForBoxes(person, before + 1));
            EXPECT_EQ(person.Boxes().back().text, GetLangText(item.messageKey));
        }
        PumpMessages();
        EXPECT_EQ(person.Count(), before + (item.messageKey != nullptr ? 1 : 0));
        if (item.focused != nullptr) {
            EXPECT_TRUE(driver_.HasFocus(item.focused));
        }
        // The page and the three fields stay as they were.
        EXPECT_EQ(driver_.Page(), kPageChangePassword);
        EXPECT_EQ(driver_.Text(L"modify_Old_edit"), item.current);
        EXPECT_EQ(driver_.Text(L"modify_first_edit"), item.replacement);
        EXPECT_EQ(driver_.Text(L"modify_sec_edit"), item.repetition);
        EXPECT_TRUE(DriveHasPassword(serial, L"abc123"));
        // Leaves the change page, so that the next case enters it again through modifylock_btn as
        // an owner would.
        ASSERT_TRUE(driver_.Click(L"modify_cancel_btn"));
    }
}

// ---- Secrets ----------------------------------------------------------------------------------------------

// A password this test never holds in one piece: its characters are kept masked and unmasked one
// at a time as they are typed, so that a copy found in memory can only be the program's.
constexpr wchar_t kSecretMask = 0x3C3C;
// Each character is combined with the mask by exclusive or, at compile time, and the same
// operation restores it. For the digit 7, 0x0037 becomes 0x3C0B, and 0x3C0B with the mask gives
// 0x0037 again.
constexpr wchar_t kMaskedSecret[] = {L'Q' ^ kSecretMask, L'7' ^ kSecretMask, L'x' ^ kSecretMask,
                                     L'K' ^ kSecretMask, L'p' ^ kSecretMask, L'2' ^ kSecretMask,
                                     L'v' ^ kSecretMask, L'W' ^ kSecretMask, L'9' ^ kSecretMask};
// Nine characters, all letters or digits: within the filter's limit of twelve and with nothing it
// would drop, so the fields hold the whole password. There is no terminator to count.
constexpr std::size_t kSecretLength = std::size(kMaskedSecret);

// Sends one character message at a time to the field's native window. WindowDriver::Type would
// need the whole password as a string, and that copy would be found by the search. The function
// returns void because the ASSERT macros return from the function they stand in.
void TypeSecret(WindowDriver& driver, const wchar_t* field) {
    auto* edit = dynamic_cast<CEditUI*>(driver.Find(field));
    ASSERT_NE(edit, nullptr);
    // DuiLib creates an edit's native window when the field gets the focus, so the focus and the
    // pumping must come before GetNativeWindow is used.
    edit->SetFocus();
    PumpMessages();
    for (wchar_t masked : kMaskedSecret) {
        ::SendMessageW(edit->GetNativeWindow(), WM_CHAR, masked ^ kSecretMask, 1);
    }
    PumpMessages();
}

// The search is handed the masked characters and the mask, so the call itself puts no readable
// copy into memory.
int CopiesOfSecretInMemory() {
    return testsupport::CopiesInMemory(kMaskedSecret, kSecretLength, kSecretMask);
}

// Set, then unlock: once the fields are empty, the typed password is nowhere in memory.
TEST_F(PasswordOperationTest, TypedPasswordLeavesNoCopyBehind) {
    const std::wstring serial = L"VQPASS000015";
    ASSERT_TRUE(OpenOn(serial, L"", kPageNoPassword));
    ASSERT_TRUE(driver_.Click(L"Btn_Encrypt"));
    TypeSecret(driver_, L"create_first_edit");
    TypeSecret(driver_, L"create_sec_edit");
    // Shows first that the search can find the password while the fields hold it. Without this, a
    // search that found nothing at all would make the two checks for zero pass.
    ASSERT_GE(CopiesOfSecretInMemory(), 1) << "the search does not see the fields' own text";
    driver_.PressEnter();
    ASSERT_TRUE(WaitForPage(kPageLocked));
    // Checked before the password is typed again for the unlock, so that a copy left by setting it
    // is not mistaken for one left by unlocking.
    EXPECT_EQ(CopiesOfSecretInMemory(), 0) << "after setting the password";

    // The same characters were set as the drive's password above, so typing them here must open
    // it.
    TypeSecret(driver_, L"login_edit");
    driver_.PressEnter();
    ASSERT_TRUE(WaitForPage(kPageUnlocked, kWorkerMs));
    EXPECT_EQ(DriveState(serial), "unlocked");
    EXPECT_EQ(CopiesOfSecretInMemory(), 0) << "after unlocking";
}

// ---- The input filter -----------------------------------------------------------------------------------

TEST_F(PasswordOperationTest, FilterKeepsOnlyPasswordCharacters) {
    ASSERT_TRUE(OpenOn(L"VQPASS000013", L"--password abc123 --locked", kPageLocked));
    struct Case {
        // An empty typed or pasted text means that this way in is not used; kept is what the field
        // must hold afterwards.
        const char* name;
        std::wstring typed;
        std::wstring pasted;
        std::wstring kept;
    };
    // Typing and pasting are both covered, since text can enter by either. Of the seven characters
    // in "a b.c-d" the blank, the dot and the hyphen go and four stay. The last row pastes
    // fourteen characters, and the cut after twelve leaves the ten letters with the digits 1 and
    // 2.
    const Case cases[] = {
        {"number sign typed", L"ab#c", L"", L"abc"},
        {"pasted", L"", L"a##b", L"ab"},
        {"accent and tilde", L"e\u00e9~1", L"", L"e1"},
        {"ideograph", L"a\u4e2d", L"", L"a\u4e2d"},
        {"blanks and punctuation", L"a b.c-d", L"", L"abcd"},
        {"thirteenth character", L"abcdefghijklm", L"", L"abcdefghijkl"},
        {"pasted past twelve", L"", L"abcdefghij1234", L"abcdefghij12"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        // Emptied before each case, because text left from the case before would count towards the
        // limit of twelve.
        driver_.Find(L"login_edit")->SetText(L"");
        if (!item.typed.empty()) {
            ASSERT_TRUE(driver_.Type(L"login_edit", item.typed));
        }
        if (!item.pasted.empty()) {
            ASSERT_TRUE(driver_.Paste(L"login_edit", item.pasted));
        }
        EXPECT_EQ(driver_.Text(L"login_edit"), item.kept);
        const auto length = static_cast<DWORD>(item.kept.size());
        EXPECT_EQ(driver_.Selection(L"login_edit"), std::make_pair(length, length));  // caret at the end
    }
}

// Any change of any text limits all five filtered fields; the current-password field is left alone.
TEST_F(PasswordOperationTest, FilterCoversTheFiveFieldsAndNotTheCurrentPassword) {
    ASSERT_TRUE(OpenOn(L"VQPASS000014", L"--password abc123", kPageUnlocked));
    ASSERT_TRUE(driver_.Click(L"modifylock_btn"));
    // Seventeen characters with blanks and a semicolon: either the filter or the limit would
    // visibly change this text.
    ASSERT_TRUE(driver_.Type(L"modify_Old_edit", L"old pass; 1234567"));
    EXPECT_EQ(driver_.Text(L"modify_Old_edit"), L"old pass; 1234567");
    // Typing in the unfiltered field is what set the limit on these five, including those on pages
    // not showing now.
    for (const wchar_t* field : {L"create_first_edit", L"create_sec_edit", L"modify_first_edit", L"modify_sec_edit",
                                 L"login_edit"}) {
        auto* edit = dynamic_cast<CEditUI*>(driver_.Find(field));
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->GetMaxChar(), 12u);
    }
    // The limit is not the only rule carried over: the two blanks and the exclamation mark are
    // dropped as well, which leaves three letters.
    ASSERT_TRUE(driver_.Type(L"modify_first_edit", L"n e w!"));
    EXPECT_EQ(driver_.Text(L"modify_first_edit"), L"new");
}

}  // namespace
