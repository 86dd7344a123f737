// The main window against the JMUsbDll emulator: start-up pages, lock states, the page flow of
// clicks, the drive list and the capacity view.

#include "Emulator.h"
#include "MainWindowFixture.h"
#include "ScreenPixels.h"
#include "TestFiles.h"
#include "TestFolders.h"
#include "TestProcesses.h"
#include "WindowDriver.h"
#include "WindowTestGuard.h"
#include "base/Win32Handles.h"
#include "client/drives/CapacityFigures.h"
#include "client/text/LanguageFile.h"
#include "client/text/NoDeviceTexts.h"
#include "client/text/PageTexts.h"
#include "client/window/OverrideGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace DuiLib;

namespace {


// ---- Init by record count -------------------------------------------------------------------------

TEST_F(MainWindowTest, InitWithoutDrivesShowsTheNoticePage) {
    // SetUp starts a new emulator state without drives, and this test adds none, so start-up finds
    // no record and must settle on page 0 with its texts instead of on a drive's page.
    ASSERT_TRUE(OpenWindow());
    EXPECT_EQ(driver_.Page(), kPageNotice);
    EXPECT_EQ(driver_.Text(L"find_device"), GetLangText(L"TIPS_Device_NotFound"));
    EXPECT_EQ(driver_.ToolTip(L"find_device"), GetLangText(L"TIPS_Device_NotFound"));
    EXPECT_EQ(driver_.Text(L"No_FindDevice"), GetLangText(L"TIPS_Notice_NotFound_Device"));
    EXPECT_EQ(driver_.RowCount(), 0);
    EXPECT_TRUE(window().session().records.empty());
    // The version label is put together from two parts: the language file's text and the number
    // appended to it. With English.ini the first part is "Version V", which gives "Version V4.5".
    EXPECT_EQ(driver_.Text(L"Product_Version"), GetLangText(L"Product_Version") + L"4.5");
    EXPECT_EQ(driver_.ToolTip(L"closebtn"), GetLangText(L"ACTION_Close"));
    ASSERT_NE(driver_.Find(L"productIcon"), nullptr);
    EXPECT_TRUE(driver_.Find(L"productIcon")->IsVisible());
    // The checks above read both sides through GetLangText, so a lookup that goes wrong the same
    // way twice would still pass. The literals pin the real wording, and can do so for just the
    // one language they are written in.
    if (languageFile == L"English.ini") {
        EXPECT_EQ(driver_.Text(L"Product_Version"), L"Version V4.5");
        EXPECT_EQ(driver_.Text(L"find_device"), L"No drive found");
    }
}

// Each name is paired with a check of its control class. Code that finds a control by name and
// casts it depends on both, so renaming a control in the skin or changing its class shows up here
// as a failure that carries the name.
TEST_F(MainWindowTest, InitFindsEveryNamedControl) {
    ASSERT_TRUE(OpenWindow());
    struct Named {
        const wchar_t* name;
        // A plain function pointer is enough because the lambdas below capture nothing and so
        // convert to it. A check that needs a capture would not fit this table.
        bool (*ofKind)(CControlUI*);
    };
    auto isList = [](CControlUI* c) { return dynamic_cast<CListUI*>(c) != nullptr; };
    auto isLabel = [](CControlUI* c) { return dynamic_cast<CLabelUI*>(c) != nullptr; };
    auto isTab = [](CControlUI* c) { return dynamic_cast<CTabLayoutUI*>(c) != nullptr; };
    auto isButton = [](CControlUI* c) { return dynamic_cast<CButtonUI*>(c) != nullptr; };
    auto isEdit = [](CControlUI* c) { return dynamic_cast<CEditUI*>(c) != nullptr; };
    auto isControl = [](CControlUI* c) { return c != nullptr; };
    const Named named[] = {
        {L"ContactList", isList},          {L"find_device", isLabel},        {L"TabMain", isTab},
        {L"closebtn", isButton},           {L"DeviceName", isLabel},         {L"DeviceName_manager", isLabel},
        {L"TotalSize_Manager", isLabel},   {L"UsedSize_Manager", isLabel},   {L"SurplusSize_Manager", isLabel},
        {L"TotalSize", isLabel},           {L"UsedSize", isLabel},           {L"SurplusSize", isLabel},
        {L"Decive_Ringer", isControl},     {L"Decive_Ringer_Info", isLabel}, {L"formatting_btn", isButton},
        {L"login_edit", isEdit},           {L"Product_Version", isLabel},    {L"delete_confirm_btn", isButton},
        {L"No_FindDevice", isLabel},
    };
    for (const Named& item : named) {
        CControlUI* control = driver_.Find(item.name);
        // The names are plain ASCII, so copying them character by character into a narrow string
        // for the failure message loses nothing.
        ASSERT_NE(control, nullptr) << std::string(item.name, item.name + wcslen(item.name));
        EXPECT_TRUE(item.ofKind(control)) << std::string(item.name, item.name + wcslen(item.name));
    }
    auto* tabMain = dynamic_cast<CTabLayoutUI*>(driver_.Find(L"TabMain"));
    ASSERT_NE(tabMain, nullptr);
    EXPECT_EQ(tabMain->GetCount(), 8);
    // Password fields are masked.
    for (const wchar_t* name : {L"create_first_edit", L"create_sec_edit", L"modify_Old_edit", L"modify_first_edit",
                                L"modify_sec_edit", L"login_edit"}) {
        auto* edit = dynamic_cast<CEditUI*>(driver_.Find(name));
        ASSERT_NE(edit, nullptr);
        EXPECT_TRUE(edit->IsPasswordMode());
    }
    for (const wchar_t* name : {L"slider_operator_size", L"slider_operator_size_Manager"}) {
        EXPECT_NE(dynamic_cast<CSliderUI*>(driver_.Find(name)), nullptr);
    }
    for (const wchar_t* name : {L"Btn_Encrypt", L"back_btn", L"create_confirm_btn", L"create_cancel_btn",
                                L"modify_confirm_btn", L"modify_cancel_btn", L"unlock_btn", L"modifylock_btn",
                                L"login_btn", L"lost_passwd_btn", L"delete_cancel_btn"}) {
        EXPECT_NE(dynamic_cast<CButtonUI*>(driver_.Find(name)), nullptr);
    }
}

// The product query of the disk unit fails once: Init sees the CD-ROM unit alone, one record;
// the list fill that follows sees both units again.
// Every control the code addresses on a page sits on that page of "TabMain", with its kind.
TEST_F(MainWindowTest, SkinPutsEachControlOnItsPage) {
    ASSERT_TRUE(OpenWindow());
    auto* tab = dynamic_cast<CTabLayoutUI*>(driver_.Find(L"TabMain"));
    ASSERT_NE(tab, nullptr);
    // Climbs from the control to the ancestor that is a direct child of the tab, then returns that
    // child's index: "login_edit" lies somewhere below the tab's item 5 and gives 5. A control
    // whose chain of parents ends without meeting the tab, such as "productIcon", gives -1.
    auto pageOf = [tab](CControlUI* control) {
        for (; control != nullptr; control = control->GetParent()) {
            if (control->GetParent() == tab) {
                for (int i = 0; i < tab->GetCount(); ++i) {
                    if (tab->GetItemAt(i) == control) {
                        return i;
                    }
                }
            }
        }
        return -1;
    };
    // AnyKind leaves the class unchecked, for rows where the page alone matters here. The class of
    // "ContactList" is checked on its own after the loop.
    enum Kind { AnyKind, LabelKind, ButtonKind, EditKind, SliderKind };
    struct Placement {
        int page;
        const wchar_t* name;
        Kind kind;
    };
    const Placement placements[] = {
        {0, L"No_FindDevice", LabelKind},
        {1, L"Btn_Encrypt", ButtonKind},         {1, L"TotalSize", LabelKind},
        {1, L"UsedSize", LabelKind},             {1, L"SurplusSize", LabelKind},
        {1, L"DeviceName", LabelKind},           {1, L"slider_operator_size", SliderKind},
        {2, L"create_Title", LabelKind},         {2, L"create_first_edit", EditKind},
        {2, L"create_sec_edit", EditKind},       {2, L"create_confirm_btn", ButtonKind},
        {2, L"create_cancel_btn", ButtonKind},
        {3, L"modify_Title", LabelKind},         {3, L"modify_Old_edit", EditKind},
        {3, L"modify_first_edit", EditKind},     {3, L"modify_sec_edit", EditKind},
        {3, L"modify_confirm_btn", ButtonKind},  {3, L"modify_cancel_btn", ButtonKind},
        {4, L"unlock_btn", ButtonKind},          {4, L"modifylock_btn", ButtonKind},
        {4, L"TotalSize_Manager", LabelKind},    {4, L"UsedSize_Manager", LabelKind},
        {4, L"SurplusSize_Manager", LabelKind},  {4, L"DeviceName_manager", LabelKind},
        {4, L"slider_operator_size_Manager", SliderKind},
        {5, L"login_Title", LabelKind},          {5, L"login_drive", LabelKind},
        {6, L"reset_drive", LabelKind},          {5, L"login_edit", EditKind},
        {5, L"login_btn", ButtonKind},           {5, L"lost_passwd_btn", ButtonKind},
        {6, L"Init_text", LabelKind},            {6, L"formatting_btn", ButtonKind},
        {6, L"Decive_Ringer", AnyKind},          {6, L"Decive_Ringer_Info", LabelKind},
        {6, L"back_btn", ButtonKind},
        {7, L"delete_warning", LabelKind},       {7, L"delete_confirm_btn", ButtonKind},
        {7, L"delete_cancel_btn", ButtonKind},
        // Outside the pages.
        {-1, L"find_device", LabelKind},         {-1, L"ContactList", AnyKind},
        {-1, L"closebtn", ButtonKind},           {-1, L"Product_Version", LabelKind},
        {-1, L"productIcon", AnyKind},
    };
    for (const Placement& item : placements) {
        CControlUI* control = driver_.Find(item.name);
        // Must stop the test on a missing control: pageOf returns -1 for a null pointer too, so a
        // control expected outside the pages would otherwise pass the page check without existing.
        ASSERT_NE(control, nullptr) << "missing " << std::string(item.name, item.name + wcslen(item.name));
        EXPECT_EQ(pageOf(control), item.page) << std::string(item.name, item.name + wcslen(item.name));
        switch (item.kind) {
            case LabelKind: EXPECT_NE(dynamic_cast<CLabelUI*>(control), nullptr); break;
            case ButtonKind: EXPECT_NE(dynamic_cast<CButtonUI*>(control), nullptr); break;
            case EditKind: EXPECT_NE(dynamic_cast<CEditUI*>(control), nullptr); break;
            case SliderKind: EXPECT_NE(dynamic_cast<CSliderUI*>(control), nullptr); break;
            case AnyKind: break;
        }
    }
    EXPECT_NE(dynamic_cast<CListUI*>(driver_.Find(L"ContactList")), nullptr);
    // The busy indication shows only while a reset runs.
    EXPECT_FALSE(driver_.Find(L"Decive_Ringer")->IsVisible());
    EXPECT_FALSE(driver_.Find(L"Decive_Ringer_Info")->IsVisible());
}

TEST_F(MainWindowTest, InitWithOneRecordShowsItsPageAndRow) {
    ASSERT_TRUE(AddDrive(L"VQTEST000001"));
    // The failure is armed after the drive is plugged in and before the window opens, so it is the
    // window's own start-up that runs into it. Armed later, start-up would see both units and the
    // test would no longer cover the single-record path.
    ASSERT_EQ(drives_->Run(L"fail VQTEST000001 AP_GetProductInfo 1"), 0);
    ASSERT_TRUE(OpenWindow());
    // Two records, although start-up met a failing query: the list was filled from a second
    // enumeration, in which the disk unit answers again.
    EXPECT_EQ(window().session().records.size(), 2u);
    EXPECT_EQ(driver_.Page(), kPageNoPassword);
    EXPECT_EQ(driver_.Text(L"find_device"), GetLangText(L"TIPS_Device_Founded"));
    EXPECT_EQ(driver_.ToolTip(L"find_device"), GetLangText(L"TIPS_Device_Founded"));
    ASSERT_EQ(driver_.RowCount(), 1);
    CControlUI* row = List()->GetItemAt(0);
    EXPECT_EQ(row->GetName(), L"DeviceItem");
    EXPECT_EQ(row->GetTag(), 0u);
    // The search starts at the row because the name "DeviceName" is also used by a label on page
    // 1. A search through the whole window could return that one and check the wrong control.
    CControlUI* name = window().GetPaintManager().FindSubControlByName(row, L"DeviceName");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->GetText(), L"VELQUORA SSD");
    EXPECT_EQ(name->GetToolTip(), L"VELQUORA SSD");
    EXPECT_EQ(List()->GetCurSel(), 0);
    EXPECT_EQ(window().session().selectedRow, 0);
    // selectedRow is a position in the list, while selectedDrive carries the index stored in the
    // record. They may differ, so the test compares with the record's field and not with 0.
    EXPECT_EQ(window().session().selectedDrive, window().session().records[0].index);
    EXPECT_EQ(window().session().deviceName, "VELQUORA SSD");
}

TEST_F(MainWindowTest, InitWithOneDriveOfTwoUnitsCountsOneDrive) {
    ASSERT_TRUE(AddDrive(L"VQTEST000002", L"--password abc123 --locked"));
    ASSERT_TRUE(OpenWindow());
    // Two records are still one drive, so the drive's own page is shown. The notice asking for a
    // single drive appears from the third record on, as the next test shows.
    ASSERT_EQ(window().session().records.size(), 2u);
    EXPECT_EQ(driver_.Page(), kPageLocked);
    EXPECT_EQ(window().session().driveLocked, 1);
    // The CD-ROM unit has no short tail: one row, tag 0.
    ASSERT_EQ(driver_.RowCount(), 1);
    EXPECT_EQ(List()->GetItemAt(0)->GetTag(), 0u);
    EXPECT_EQ(driver_.Text(L"login_btn"), GetLangText(L"ACTION_UnLock"));
    EXPECT_EQ(driver_.Tip(L"login_edit"), GetLangText(L"TIPS_Input_Password"));
}

TEST_F(MainWindowTest, InitWithThreeRecordsAsksForASingleDrive) {
    ASSERT_TRUE(AddDrive(L"VQTEST000003"));
    ASSERT_TRUE(AddDrive(L"VQTEST000004"));
    // Two drives of two units make four records, and one failing product query takes one away: 4 -
    // 1 = 3. That is the smallest count that can no longer be a single drive.
    ASSERT_EQ(drives_->Run(L"fail VQTEST000004 AP_GetProductInfo 1"), 0);
    ASSERT_TRUE(OpenWindow());
    ASSERT_EQ(window().session().records.size(), 3u);
    EXPECT_EQ(driver_.Page(), kPageNotice);
    EXPECT_EQ(driver_.Text(L"No_FindDevice"), GetLangText(L"TIPS_Alert_TwoSSD_Warning"));
    EXPECT_EQ(driver_.Text(L"find_device"), GetLangText(L"TIPS_Device_Founded"));
    EXPECT_EQ(driver_.RowCount(), 0);
}

TEST_F(MainWindowTest, MoreThanTwoRecordsLeaveTheListEmpty) {
    ASSERT_TRUE(AddDrive(L"VQTEST000005"));
    ASSERT_TRUE(AddDrive(L"VQTEST000006"));
    ASSERT_TRUE(OpenWindow());
    // The fill is called directly, so the empty list is a result of the fill itself and not merely
    // of a start-up that skipped it.
    window().FillDriveList();
    ASSERT_EQ(window().session().records.size(), 4u);
    EXPECT_EQ(driver_.RowCount(), 0);
    // The selection is set even though there is no row: it points at position 0 and at the first
    // record. Code that uses selectedRow must therefore not take it as proof that the list has an
    // item there.
    EXPECT_EQ(window().session().selectedRow, 0);
    EXPECT_EQ(window().session().selectedDrive, window().session().records[0].index);
}

// ---- Lock states ---------------------------------------------------------------------------------------

TEST_F(MainWindowTest, RefreshStatusShowsThePageOfEachState) {
    const std::wstring serial = L"VQTEST000007";
    ASSERT_TRUE(AddDrive(serial, L"--password abc123"));
    ASSERT_TRUE(OpenWindow());
    EXPECT_EQ(driver_.Page(), kPageUnlocked);
    EXPECT_EQ(window().session().driveLocked, 0);

    // The emulator changes the drive's state behind the window's back. The window learns of it
    // through RefreshStatus, which asks the drive again and picks the page from the answer.
    ASSERT_EQ(drives_->Run(L"lock " + serial), 0);
    window().RefreshStatus();
    EXPECT_EQ(driver_.Page(), kPageLocked);
    EXPECT_EQ(window().session().driveLocked, 1);

    // The status query fails: the notice, and the lock flag keeps its value; also after the reset
    // page has been shown (its text goes to its own label, not to the notice).
    window().ShowPage(kPageReset);
    ASSERT_EQ(drives_->Run(L"fail " + serial + L" AP_GetSecurityStatus 1"), 0);
    window().RefreshStatus();
    EXPECT_EQ(driver_.Page(), kPageNotice);
    EXPECT_EQ(driver_.Text(L"No_FindDevice"), GetLangText(L"TIPS_Notice_GetStatusErro"));
    // A failed query says nothing about the lock, so the flag stays at the 1 read before it.
    // Resetting it to 0 here would make a locked drive pass for an open one after a single failed
    // call.
    EXPECT_EQ(window().session().driveLocked, 1);

    // A reply that matches no pattern.
    ASSERT_EQ(drives_->Run(L"status-reply " + serial + L" 12 FF"), 0);
    window().RefreshStatus();
    EXPECT_EQ(driver_.Page(), kPageNotice);
    EXPECT_EQ(driver_.Text(L"No_FindDevice"), GetLangText(L"TIPS_Notice_GetStatusErro"));

    // Replies straight from the table: unlocked, locked, no password.
    ASSERT_EQ(drives_->Run(L"status-reply " + serial + L" AA FF"), 0);
    // Each status-reply replaces the one before it, so the three cases run in a row on the same
    // drive. AA FF gives the unlocked page with flag 0, and 55 FF the locked page with flag 1.
    window().RefreshStatus();
    EXPECT_EQ(driver_.Page(), kPageUnlocked);
    EXPECT_EQ(window().session().driveLocked, 0);
    ASSERT_EQ(drives_->Run(L"status-reply " + serial + L" 55 FF"), 0);
    window().RefreshStatus();
    EXPECT_EQ(driver_.Page(), kPageLocked);
    EXPECT_EQ(window().session().driveLocked, 1);
    ASSERT_EQ(drives_->Run(L"status-reply " + serial + L" 55 00"), 0);
    // The first byte alone does not decide: 55 is also the first byte of the locked reply above.
    // With 00 instead of FF as the second byte it means no password, and the flag goes back from 1
    // to 0.
    window().RefreshStatus();
    EXPECT_EQ(driver_.Page(), kPageNoPassword);
    EXPECT_EQ(window().session().driveLocked, 0);
}

TEST_F(MainWindowTest, RowClickReReadsTheLockState) {
    const std::wstring serial = L"VQTEST000008";
    ASSERT_TRUE(AddDrive(serial, L"--password abc123"));
    ASSERT_TRUE(OpenWindow());
    ASSERT_EQ(driver_.Page(), kPageUnlocked);
    ASSERT_EQ(driver_.RowCount(), 1);

    // The row is already selected; a click still asks the drive again.
    ASSERT_EQ(drives_->Run(L"lock " + serial), 0);
    // Before the click the window still shows the old state. This check makes sure that the click
    // brings the change, and not some refresh that happened earlier.
    EXPECT_EQ(driver_.Page(), kPageUnlocked);
    ASSERT_TRUE(driver_.Click(List()->GetItemAt(0)));
    EXPECT_EQ(driver_.Page(), kPageLocked);
    EXPECT_EQ(window().session().selectedRow, 0);
    EXPECT_EQ(window().session().selectedDrive, window().session().records[0].index);
}

// ---- Page flow -------------------------------------------------------------------------------------------

TEST_F(MainWindowTest, ClicksOfAnOpenDrive) {
    ASSERT_TRUE(AddDrive(L"VQTEST000009"));
    ASSERT_TRUE(OpenWindow());
    ASSERT_EQ(driver_.Page(), kPageNoPassword);
    ASSERT_TRUE(driver_.Click(L"Btn_Encrypt"));
    EXPECT_EQ(driver_.Page(), kPageSetPassword);
    EXPECT_EQ(driver_.Text(L"create_Title"), GetLangText(L"ACTION_Add_Lock"));
    ASSERT_TRUE(driver_.Click(L"create_cancel_btn"));
    // Cancelling has set no password, so the way back leads to the page of a drive without one.
    EXPECT_EQ(driver_.Page(), kPageNoPassword);
}

TEST_F(MainWindowTest, ClicksOfAnUnlockedDrive) {
    ASSERT_TRUE(AddDrive(L"VQTEST000010", L"--password abc123"));
    ASSERT_TRUE(OpenWindow());
    ASSERT_EQ(driver_.Page(), kPageUnlocked);

    ASSERT_TRUE(driver_.Click(L"modifylock_btn"));
    EXPECT_EQ(driver_.Page(), kPageChangePassword);
    ASSERT_TRUE(driver_.Click(L"modify_cancel_btn"));
    EXPECT_EQ(driver_.Page(), kPageUnlocked);

    ASSERT_TRUE(driver_.Click(L"unlock_btn"));
    EXPECT_EQ(driver_.Page(), kPageRemovePassword);
    EXPECT_EQ(driver_.Text(L"delete_warning"), GetLangText(L"TIPS_Notice_Close_Lock"));
    // Cancel returns to page 4 with fresh capacity figures.
    driver_.Find(L"TotalSize_Manager")->SetText(L"stale");
    ASSERT_TRUE(driver_.Click(L"delete_cancel_btn"));
    EXPECT_EQ(driver_.Page(), kPageUnlocked);
    // "stale" is a text no capacity caption can produce. If it is gone, the figures were written
    // again on the way back and not just left over from the first showing.
    EXPECT_NE(driver_.Text(L"TotalSize_Manager"), L"stale");

    // A refused removal says so and leaves the button available for another try.
    ASSERT_EQ(drives_->Run(L"fail VQTEST000010 AP_EraseSecurityInfoSafeMode 1"), 0);
    ASSERT_TRUE(driver_.Click(L"unlock_btn"));
    ASSERT_TRUE(driver_.Find(L"delete_confirm_btn")->IsEnabled());
    // Has to exist before the click, so that someone is there to answer the box when it opens.
    // Otherwise the guard would answer it after its grace time, and TearDown would report it as a
    // box nobody answered.
    MessageBoxPerson person(driver_.handle());
    ASSERT_TRUE(driver_.Click(L"delete_confirm_btn"));
    // The drive answers to a job: the message comes once the window has its result.
    ASSERT_TRUE(WaitFor([&] { return person.Count() >= 1; }, testsupport::kWindowFollowsMs));
    // The wait accepts one box or more; this makes sure that one refusal does not produce several
    // messages.
    EXPECT_EQ(person.Count(), 1u);
    EXPECT_TRUE(driver_.Find(L"delete_confirm_btn")->IsEnabled());
    EXPECT_EQ(driver_.Page(), kPageRemovePassword);
}

TEST_F(MainWindowTest, ClicksOfALockedDrive) {
    ASSERT_TRUE(AddDrive(L"VQTEST000011", L"--password abc123 --locked"));
    ASSERT_TRUE(OpenWindow());
    ASSERT_EQ(driver_.Page(), kPageLocked);
    ASSERT_TRUE(driver_.Click(L"lost_passwd_btn"));
    EXPECT_EQ(driver_.Page(), kPageReset);
    EXPECT_EQ(driver_.Text(L"Init_text"), GetLangText(L"TIPS_Notice_Reseting"));
    // Opening the reset page does not start a reset, so the busy indication stays hidden and
    // "back_btn" can lead straight back to the locked page.
    EXPECT_FALSE(driver_.Find(L"Decive_Ringer")->IsVisible());
    ASSERT_TRUE(driver_.Click(L"back_btn"));
    EXPECT_EQ(driver_.Page(), kPageLocked);
}

// Records the clicks the window is told about, then lets the window handle them.
class RecordingMainWnd : public CMainWnd {
public:
    void Notify(TNotifyUI& msg) override {
        if (msg.sType == kNotifyClick && msg.pSender != nullptr) {
            // The name is copied before the base class sees the message, because handling a click
            // may change the page or close the window. The null check comes first since a
            // notification need not carry a sender.
            clicks.push_back(msg.pSender->GetName().str());
        }
        // Without this call the window would record clicks but no longer react to them, and the
        // test would watch a window that behaves unlike the real one.
        CMainWnd::Notify(msg);
    }
    std::vector<std::wstring> clicks;
};

// Enter in a password field clicks its page's confirm button.
TEST_F(MainWindowTest, EnterInAPasswordFieldConfirmsItsPage) {
    ASSERT_TRUE(AddDrive(L"VQTEST000018"));
    // Made with new and handed to driver_.Open, so the test does not delete it. The raw pointer
    // kept here serves to reach the recorded clicks while the window is open.
    auto* window = new RecordingMainWnd();
    ASSERT_TRUE(driver_.Open(window));
    struct Case {
        int page;
        const wchar_t* edit;
        const wchar_t* button;
    };
    const Case cases[] = {
        {kPageSetPassword, L"create_first_edit", L"create_confirm_btn"},
        {kPageSetPassword, L"create_sec_edit", L"create_confirm_btn"},
        {kPageChangePassword, L"modify_Old_edit", L"modify_confirm_btn"},
        {kPageChangePassword, L"modify_first_edit", L"modify_confirm_btn"},
        {kPageChangePassword, L"modify_sec_edit", L"modify_confirm_btn"},
        {kPageLocked, L"login_edit", L"login_btn"},
    };
    for (const Case& item : cases) {
        // The pages are shown directly and not reached by clicks: the drive has no password, so
        // its own page flow would not lead to the change-password or the locked page.
        window->ShowPage(static_cast<unsigned>(item.page));
        window->GetPaintManager().UpdateLayout();
        PumpMessages();
        auto* edit = dynamic_cast<CEditUI*>(driver_.Find(item.edit));
        ASSERT_NE(edit, nullptr);
        edit->SetFocus();
        PumpMessages();
        // The key goes to the field's native window, so that window must exist first. Sending to a
        // null handle would do nothing, and the failure would look like a missing click.
        ASSERT_NE(edit->GetNativeWindow(), nullptr);
        // Emptied right before the key, so a click recorded in an earlier case cannot satisfy the
        // checks of this one.
        window->clicks.clear();
        ::SendMessageW(edit->GetNativeWindow(), WM_KEYDOWN, VK_RETURN, 0);
        PumpMessages();
        ASSERT_FALSE(window->clicks.empty()) << "no click for Enter in the edit";
        EXPECT_EQ(window->clicks.back(), item.button);
        // The fields were left empty, so the confirm button has nothing it could carry out, and
        // the page must stay as it is.
        EXPECT_EQ(driver_.Page(), item.page);
    }
}

// Every password field shows one mask character per character of its text: typed into the
// shown field, or set while its page was not laid out yet (the field then had no width).
TEST_F(MainWindowTest, PasswordFieldsShowOneMaskPerCharacter) {
    ASSERT_TRUE(AddDrive(L"VQTEST000019"));
    ASSERT_TRUE(OpenWindow());
    struct Case {
        int page;
        const wchar_t* edit;
    };
    const Case cases[] = {
        {kPageSetPassword, L"create_first_edit"},  {kPageSetPassword, L"create_sec_edit"},
        {kPageChangePassword, L"modify_Old_edit"}, {kPageChangePassword, L"modify_first_edit"},
        {kPageChangePassword, L"modify_sec_edit"}, {kPageLocked, L"login_edit"},
    };
    // The two texts differ in length on purpose, 8 characters typed against 6 set. Marks left over
    // from the first drawing would change the second count and be noticed.
    const std::wstring typed = L"pass1234";
    const std::wstring set = L"secret";
    for (const Case& item : cases) {
        const std::string name(item.edit, item.edit + wcslen(item.edit));
        // Every case starts from the notice page, so the field's own page is hidden when its text
        // is first set. That is the situation without a layout which the test is about.
        window().ShowPage(kPageNotice);
        window().GetPaintManager().UpdateLayout();
        auto* edit = dynamic_cast<CEditUI*>(driver_.Find(item.edit));
        ASSERT_NE(edit, nullptr);
        edit->SetText(set.c_str());
        window().ShowPage(static_cast<unsigned>(item.page));
        edit->SetText(set.c_str());  // the page is selected, not yet laid out
        window().GetPaintManager().UpdateLayout();
        ::RedrawWindow(driver_.handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        PumpMessages();
        HWND native = edit->GetNativeWindow();
        ASSERT_NE(native, nullptr);
        // The redraw above paints at once, so the pixels are up to date when they are counted.
        // "secret" has six characters and must give six marks; fewer would mean that part of the
        // text is scrolled out of view or not drawn.
        EXPECT_EQ(DarkMarksDrawn(native), static_cast<int>(set.size())) << name << " after SetText";

        edit->SetText(L"");
        edit->SetFocus();
        PumpMessages();
        // Checks that the keyboard focus really arrived at the native edit, so that the field is
        // in the state it has when a person types into it.
        ASSERT_EQ(::GetFocus(), native);
        // The characters are posted, not sent, so they pass through the message queue as typed
        // ones do. They take effect in the PumpMessages that follows, which must therefore come
        // before the text is read.
        for (wchar_t ch : typed) {
            ::PostMessageW(native, WM_CHAR, ch, 1);
        }
        PumpMessages();
        ::RedrawWindow(native, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        PumpMessages();
        EXPECT_EQ(edit->GetText(), typed);
        EXPECT_EQ(DarkMarksDrawn(native), static_cast<int>(typed.size())) << name << " after typing";
        // Leaves the field empty, so its text cannot influence the next case, which may be on the
        // same page.
        edit->SetText(L"");
    }
}

TEST_F(MainWindowTest, CloseButtonEndsTheWindow) {
    ASSERT_TRUE(OpenWindow());
    // The handle is kept before the click, because afterwards the window may be gone and there
    // would be nothing left to ask for it.
    HWND handle = driver_.handle();
    ASSERT_TRUE(driver_.Click(L"closebtn"));
    EXPECT_TRUE(WaitFor([&] { return !::IsWindow(handle); }, testsupport::kWindowFollowsMs));
}

// ---- Page texts ------------------------------------------------------------------------------------------

TEST_F(MainWindowTest, ShowPageAppliesTheTextsOfEachPage) {
    ASSERT_TRUE(OpenWindow());  // no drive: the capacity view leaves the captions alone
    for (unsigned page = 0; page < kPageCount; ++page) {
        for (const PageTextRow& row : PageTextRows(page)) {
            // Every text the page is responsible for is overwritten first. A control that ShowPage
            // forgets then still reads "before" and fails, even if it held the right text by
            // chance.
            if (CControlUI* control = driver_.Find(row.control)) {
                control->SetText(L"before");
            }
        }
        window().ShowPage(page);
        EXPECT_EQ(driver_.Page(), static_cast<int>(page));
        for (const PageTextRow& row : PageTextRows(page)) {
            // A row without a key stands for a control that the page empties, so an empty string
            // is expected there and not a text from the language file.
            std::wstring expected = row.key != nullptr ? GetLangText(row.key) : L"";
            if (row.property == TextProperty::Tip) {
                EXPECT_EQ(driver_.Tip(row.control), expected) << "page " << page;
            } else {
                EXPECT_EQ(driver_.Text(row.control), expected) << "page " << page;
            }
        }
    }
    // Page 1 also empties the two new-password fields.
    driver_.Find(L"create_first_edit")->SetText(L"abc");
    driver_.Find(L"create_sec_edit")->SetText(L"abc");
    window().ShowPage(kPageNoPassword);
    EXPECT_EQ(driver_.Text(L"create_first_edit"), L"");
    EXPECT_EQ(driver_.Text(L"create_sec_edit"), L"");
}

TEST_F(MainWindowTest, ShowPageBeyondSevenChangesNothing) {
    ASSERT_TRUE(AddDrive(L"VQTEST000012", L"--password abc123"));
    ASSERT_TRUE(OpenWindow());
    window().ShowPage(kPageChangePassword);
    // Holds, per control name, its text and its tip joined by "|", so one comparison notices a
    // change of either.
    std::map<std::wstring, std::wstring> before;
    for (unsigned page = 0; page < kPageCount; ++page) {
        for (const PageTextRow& row : PageTextRows(page)) {
            if (CControlUI* control = driver_.Find(row.control)) {
                // The mark contains the control's own name, so texts exchanged between two
                // controls are noticed too. A control listed for several pages gets the same mark
                // each time, and its entry in the map stays valid.
                control->SetText((std::wstring(L"mark ") + row.control).c_str());
                before[row.control] = driver_.Text(row.control) + L"|" + driver_.Tip(row.control);
            }
        }
    }
    // The pages run from 0 to 7, so 8 is the first number outside. 0xFFFFFFFF becomes -1 when
    // converted to a signed int, and would slip through a range check that compares signed values
    // against the upper end alone.
    for (unsigned page : {8u, 9u, 100u, 0xFFFFFFFFu}) {
        window().ShowPage(page);
        EXPECT_EQ(driver_.Page(), kPageChangePassword);
        for (const auto& [name, value] : before) {
            EXPECT_EQ(driver_.Text(name.c_str()) + L"|" + driver_.Tip(name.c_str()), value);
        }
    }
}

TEST_F(MainWindowTest, NoDeviceTextsComeFromTheProgram) {
    ASSERT_TRUE(AddDrive(L"VQTEST000013"));
    ASSERT_TRUE(OpenWindow());
    // Starting from another page shows that ShowNoDeviceTexts switches to the notice itself and
    // does not rely on it being shown already.
    window().ShowPage(kPageReset);
    window().ShowNoDeviceTexts();
    // The expected texts are taken from NoDeviceTextsFor and not from GetLangText: these come from
    // the program, chosen by the language of the user interface.
    NoDeviceTexts expected = NoDeviceTextsFor(GetUiLanguage());
    EXPECT_EQ(driver_.Page(), kPageNotice);
    EXPECT_EQ(driver_.Text(L"find_device"), expected.title);
    EXPECT_EQ(driver_.ToolTip(L"find_device"), expected.title);
    EXPECT_EQ(driver_.Text(L"No_FindDevice"), expected.message);
}

TEST_F(MainWindowTest, PromptIsAnOkBoxCaptionedWithTheProductTexts) {
    ASSERT_TRUE(OpenWindow());
    std::atomic<bool> answered{false};
    std::wstring caption;
    // Starts as true, the value the test does not want, so the final check cannot pass merely
    // because the box was never examined.
    bool hasCancel = true;
    // ShowPrompt does not return until its box is answered, so the answer has to come from a
    // second thread. Its loop has a deadline, which lets the join below return even if no box ever
    // appears.
    std::thread person([&] {
        const ULONGLONG end = ::GetTickCount64() + testsupport::kWindowFollowsMs;
        while (!answered && ::GetTickCount64() < end) {
            HWND box = ::FindWindowW(L"#32770", nullptr);
            // "#32770" is the window class of every standard dialog, so the class alone could
            // match a box of another program. The owner check limits the answer to the box of this
            // test's window.
            if (box != nullptr && ::GetWindow(box, GW_OWNER) == driver_.handle()) {
                wchar_t title[256] = {};
                ::GetWindowTextW(box, title, 256);
                caption = title;
                hasCancel = ::GetDlgItem(box, IDCANCEL) != nullptr && ::IsWindowVisible(::GetDlgItem(box, IDCANCEL));
                ::PostMessageW(box, WM_COMMAND, IDOK, 0);
                answered = true;
            }
            ::Sleep(50);
        }
    });
    int result = window().ShowPrompt(GetLangText(L"TIPS_Alert_Unlock_Fail"));
    // The thread writes caption and hasCancel, which are not atomic. They may be read here because
    // the join comes first.
    person.join();
    ASSERT_TRUE(answered);
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(caption, GetLangText(L"MessageBoxPrompts"));
    EXPECT_FALSE(hasCancel);
}

// ---- The guard of every window test ------------------------------------------------------------------

// A failure box nobody answers holds the window's thread in its loop: the guard answers it after
// its grace time and the test fails with the box's texts.
TEST_F(MainWindowTest, GuardAnswersABoxNobodyAnswersAndReportsIt) {
    ASSERT_TRUE(OpenWindow());
    const ULONGLONG start = ::GetTickCount64();
    // No MessageBoxPerson is created in this test, so the guard is the one left to answer. The
    // call blocks for about the grace time.
    const int answer = window().ShowPrompt(GetLangText(L"TIPS_Alert_Unlock_Fail"));
    const ULONGLONG took = ::GetTickCount64() - start;
    EXPECT_EQ(answer, IDOK);
    // Both ends of the range matter: an answer before the grace time would take a box away from a
    // test that was about to answer it. The 100 ms allow for the coarse steps of the tick count.
    EXPECT_GE(took + 100, WindowTestGuard::kGraceMs);
    EXPECT_LT(took, WindowTestGuard::kGraceMs + testsupport::kWindowFollowsMs) << "answered only by chance";
    // Takes the boxes out of the guard as well as reading them. Left inside, they would be
    // reported by TearDown and fail this test, which provokes the box on purpose.
    const std::vector<AnsweredBox> boxes = guard_.TakeUnanswered();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, GetLangText(L"MessageBoxPrompts"));
    EXPECT_EQ(boxes[0].text, GetLangText(L"TIPS_Alert_Unlock_Fail"));
}

// Started only by the test below, in a program of its own: a wait that never ends, as a job that
// never ends makes the window's close wait.
TEST_F(MainWindowTest, DISABLED_WaitThatNeverEnds) {
    // A manual-reset event that starts unsignalled and that nobody sets, so the wait on it cannot
    // end by itself. The DISABLED_ prefix keeps the test out of ordinary runs.
    base::UniqueHandle never(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(never);
    (void)::WaitForSingleObject(never.get(), INFINITE);
}

// Such a test ends its program within the test's bound, with a failure that names it.
TEST_F(MainWindowTest, ATestThatNeverEndsFailsWithinItsBound) {
    // The message looked for at the end contains this number as the literal "3000 ms", so the two
    // have to be changed together.
    constexpr unsigned long kBoundMs = 3000;
    const std::wstring outputPath = testsupport::TemporaryFolderFor(L"guard-output") + L".txt";
    // The last member makes the file handle inheritable. Without it the started program could not
    // write its output to the file.
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    base::UniqueHandle output(::CreateFileW(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                            &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(output) << ::GetLastError();
    // The started program is this same test executable, run with a filter that selects the one
    // disabled test and with the flag that permits running it.
    wchar_t self[MAX_PATH] = {};
    ASSERT_NE(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    std::wstring commandLine = L"\"" + std::wstring(self) +
        L"\" --gtest_filter=MainWindowTest.DISABLED_WaitThatNeverEnds --gtest_also_run_disabled_tests";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    // This flag makes the three standard handles below count; without it they are ignored. Output
    // and errors share one file, so the failure message is found whichever of the two it is
    // written to.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = output.get();
    startup.hStdError = output.get();
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION started{};
    // The bound is passed through this process's environment, which the started program inherits.
    // It is removed right after the start and before the result is checked, so no later test of
    // this program gets the short bound, even when the start failed.
    ASSERT_TRUE(::SetEnvironmentVariableW(L"VELQUORA_WINDOW_TEST_BOUND_MS", std::to_wstring(kBoundMs).c_str()));
    const ULONGLONG start = ::GetTickCount64();
    // The command line is passed as a writable buffer because CreateProcessW is allowed to modify
    // it; a string literal would not do.
    const bool ran = testsupport::CreateProcessPatiently(self, commandLine.data(), true, 0, &startup, &started);
    (void)::SetEnvironmentVariableW(L"VELQUORA_WINDOW_TEST_BOUND_MS", nullptr);
    ASSERT_TRUE(ran) << ::GetLastError();
    base::UniqueHandle process(started.hProcess);
    base::UniqueHandle thread(started.hThread);
    // Closes this process's copy of the output file. The started program goes on writing through
    // its inherited one.
    output.reset();
    // The 30 seconds on top of the bound leave room for starting and ending the program: 3000 +
    // 30000 = 33000 ms at most. They keep this test from hanging should the guard fail.
    const DWORD waited = ::WaitForSingleObject(process.get(), kBoundMs + 30000);
    const ULONGLONG took = ::GetTickCount64() - start;
    // A program that is still running is ended before the assertion below leaves the test, so a
    // failure does not leave a process behind that waits forever.
    if (waited != WAIT_OBJECT_0) {
        (void)::TerminateProcess(process.get(), 1);
    }
    ASSERT_EQ(waited, WAIT_OBJECT_0) << "the program outlived its test's bound";
    DWORD exitCode = 0;
    ASSERT_TRUE(::GetExitCodeProcess(process.get(), &exitCode));
    EXPECT_NE(exitCode, 0u);
    // The clock was started before the program, so its start-up time is included and a proper run
    // cannot take less than the bound. A shorter time would mean the program ended for another
    // reason.
    EXPECT_GE(took, kBoundMs);
    std::ifstream read(std::filesystem::path(outputPath), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(read)), std::istreambuf_iterator<char>());
    // Closed before the file is deleted, because an open handle can keep Windows from removing it.
    read.close();
    EXPECT_NE(text.find("[  FAILED  ] MainWindowTest.DISABLED_WaitThatNeverEnds did not end within 3000 ms"),
              std::string::npos) << text;
    (void)::DeleteFileW(outputPath.c_str());
}

// ---- Capacity view -------------------------------------------------------------------------------------

TEST_F(MainWindowTest, CapacityViewShowsTheVolumeOfTheSelectedDrive) {
    ASSERT_TRUE(AddDrive(L"VQTEST000014", L"--password abc123"));
    ASSERT_TRUE(OpenWindow());
    ASSERT_FALSE(window().session().records.empty());
    // The record's letters come without a colon, so a drive whose first letter is E gives "E:".
    // The assertion above must come first, since an empty list has no element 0.
    const std::string volume = window().session().records[0].letters.substr(0, 1) + ":";
    ULARGE_INTEGER available{}, total{}, free{};
    // Asks the system directly, so the window's total is compared with a figure that did not pass
    // through the window's own code.
    ASSERT_TRUE(::GetDiskFreeSpaceExA(volume.c_str(), &available, &total, &free)) << "no volume behind " << volume;
    // A precondition of the test machine, not of the window: a volume under the minimum gets no
    // captions, and the comparisons below would then fail for the wrong reason.
    ASSERT_GE(static_cast<std::int64_t>(total.QuadPart), kMinimumListedBytes) << volume << " is too small";
    EXPECT_EQ(window().session().totalBytes, total.QuadPart);

    // The expected captions are built from the figures the window stored and not from the query
    // above. Free space may change between two queries, and the captions would then differ without
    // any fault in the view.
    const auto totalBytes = static_cast<std::int64_t>(window().session().totalBytes);
    const auto freeBytes = static_cast<std::int64_t>(window().session().freeBytes);
    CapacityCaptions captions = MakeCapacityCaptions(GetUiLanguage(), totalBytes, freeBytes);
    // The same figures appear on two pages, whose controls differ by the suffix: "TotalSize" on
    // page 1 and "TotalSize_Manager" on page 4. Both sets must be filled, whichever page is shown.
    for (const wchar_t* suffix : {L"", L"_Manager"}) {
        EXPECT_EQ(driver_.Text((std::wstring(L"TotalSize") + suffix).c_str()), captions.total);
        EXPECT_EQ(driver_.Text((std::wstring(L"UsedSize") + suffix).c_str()), captions.used);
        EXPECT_EQ(driver_.Text((std::wstring(L"SurplusSize") + suffix).c_str()), captions.free);
    }
    EXPECT_EQ(driver_.SliderValue(L"slider_operator_size"), FillValue(totalBytes, freeBytes));
    EXPECT_EQ(driver_.SliderValue(L"slider_operator_size_Manager"), FillValue(totalBytes, freeBytes));
    // The name says which volume it is about, as Explorer shows it.
    const std::wstring named = L"VELQUORA SSD (" + std::wstring(1, static_cast<wchar_t>(volume[0])) + L":)";
    // The page's own label: a row of the list has a "DeviceName" too.
    CControlUI* pageName = window().GetPaintManager().FindSubControlByName(driver_.Find(L"TabMain"), L"DeviceName");
    ASSERT_NE(pageName, nullptr);
    EXPECT_EQ(pageName->GetText().str(), named);
    EXPECT_EQ(driver_.Text(L"DeviceName_manager"), named);
    if (GetUiLanguage() == UiLanguage::German) {
        // rfind with start position 0 can match at the very beginning alone, so this is a test for
        // a prefix. It pins the word order of the language, which the comparison with
        // MakeCapacityCaptions cannot do by itself.
        EXPECT_EQ(driver_.Text(L"TotalSize").rfind(L"Gesamt ", 0), 0u);
        EXPECT_NE(driver_.Text(L"UsedSize").find(L" Belegt"), std::wstring::npos);
    } else if (GetUiLanguage() == UiLanguage::English) {
        EXPECT_EQ(driver_.Text(L"TotalSize").rfind(L"Total ", 0), 0u);
        EXPECT_NE(driver_.Text(L"SurplusSize").find(L" Available"), std::wstring::npos);
    }
}

TEST_F(MainWindowTest, CapacityViewWithoutARecordAtTheSelectedRow) {
    ASSERT_TRUE(OpenWindow());
    ASSERT_TRUE(window().session().records.empty());
    driver_.Find(L"TotalSize")->SetText(L"previous");
    window().RefreshCapacityView();
    // Without a record there is no volume to describe, so the view must leave the captions as they
    // are. The slider has no such earlier value to keep and stands at 0.
    EXPECT_EQ(driver_.Text(L"TotalSize"), L"previous");
    EXPECT_EQ(driver_.SliderValue(L"slider_operator_size"), 0);
}

// A real volume of 40 MiB (a tmpfs behind letter Y): the open drive gets no row and no
// captions; locked, it is listed.
TEST_F(MainWindowTest, VolumeBelowFiftyMebibytes) {
    std::wstring letter = EnvironmentValue(L"VELQUORA_SMALL_VOLUME_LETTER");
    if (letter.empty()) {
        GTEST_SKIP() << "no small volume could be mounted (needs root for a tmpfs)";
    }
    ASSERT_TRUE(AddDrive(L"VQTEST000017", L"--disk-letter " + letter + L" --password abc123"));
    ASSERT_TRUE(OpenWindow());
    // 50 MiB are 50 * 1024 * 1024 = 52428800 bytes, and the 40 MiB volume has at most 41943040.
    // The check for more than 0 shows that the volume was really measured, and not merely
    // unreadable.
    EXPECT_LT(window().session().totalBytes, 52428800u);
    EXPECT_GT(window().session().totalBytes, 0u);
    EXPECT_EQ(driver_.RowCount(), 0);
    EXPECT_EQ(driver_.Page(), kPageUnlocked);
    // The label still carries the page's plain text from the language file, which shows that no
    // capacity caption was written over it.
    EXPECT_EQ(driver_.Text(L"TotalSize_Manager"), GetLangText(L"TIPS_Info_Total_Space"));
    EXPECT_EQ(driver_.SliderValue(L"slider_operator_size_Manager"), 0);

    ASSERT_EQ(drives_->Run(L"lock VQTEST000017"), 0);
    // The first call reads the new lock state, the second builds the rows again. The volume is as
    // small as before, so the row that appears is due to the lock alone.
    window().RefreshStatus();
    window().FillDriveList();
    EXPECT_EQ(driver_.RowCount(), 1);
}

TEST(OverrideGuardTest, EscapingExceptionsBecomeTheOverridesName) {
    // Without an exception the result of the callable passes through unchanged.
    EXPECT_EQ(RunOverride(L"CMainWnd::GetSkinFile", [] { return 7; }), 7);
    const wchar_t* caught = nullptr;
    try {
        // The thrown type is replaced: a runtime_error goes in and the name given as first
        // argument comes out as a wide string. A caller therefore has to catch const wchar_t*, and
        // the original text "skin" is not part of what arrives.
        RunOverride(L"CMainWnd::Init", []() -> void { throw std::runtime_error("skin"); });
    } catch (const wchar_t* text) {
        caught = text;
    }
    // Still null if nothing was thrown, or if the handler was not reached. The assertion stops
    // here so that the string comparison gets a real pointer.
    ASSERT_NE(caught, nullptr);
    EXPECT_STREQ(caught, L"CMainWnd::Init");
}

}  // namespace
