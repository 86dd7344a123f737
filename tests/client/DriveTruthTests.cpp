// The window shows each drive as the drive now is, whoever acted on it: its page and selection
// come from one listing; it follows what the command-line tool did, onto the page of the drive's
// new state, and what the tool forgot; a lock made by the tool stays; two programs never act on
// one drive at once, and the one that comes second is told so; a drive pulled during an unlock or
// a chip that does not restart is told as what happened, with the page of the drive's real state.

#include "MainWindowFixture.h"
#include "TestProcesses.h"
#include "VolumeDevices.h"
#include "client/trust/TrustedPasswords.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// vqssd's exit code when another program is using the drive.
constexpr DWORD kToolDriveInUse = 4;
// How late a slowed unlock answers: time enough for another program to start and reach the
// drive meanwhile, also on a slow machine.
constexpr const wchar_t* kSlowLoginMs = L"6000";

class DriveTruthTest : public MainWindowTest {
protected:
    // The window and the tool use the account's own store of sealed copies: no copy and no
    // locked-here mark of another test is in it.
    void SetUp() override {
        MainWindowTest::SetUp();
        ASSERT_EQ(trust::TrustedPasswords().ForgetAll(), static_cast<DWORD>(ERROR_SUCCESS));
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        (void)trust::TrustedPasswords().ForgetAll();
    }

    // vqssd.exe run to its end while the window handles its messages (the drive's broadcasts
    // reach it as they come).
    static testsupport::ProcessResult Tool(const std::vector<std::string>& arguments, const std::string& input = "") {
        testsupport::CapturedRunOptions options;
        options.standardInput = input;
        options.pumping = true;
        return testsupport::RunBesideTest(L"vqssd.exe", arguments, options);
    }
    bool WaitForPage(int page, unsigned long timeoutMs = kDeviceChangeMs) {
        return WaitFor([&] { return driver_.Page() == page; }, timeoutMs);
    }
    // Makes the drive's unlock slow, then types its password into the window and presses
    // "Unlock"; true once the drive has been sent the password (and is answering it late).
    bool StartSlowWindowUnlock(const std::wstring& serial, const std::wstring& password) {
        if (drives_->Run(L"delay " + serial + L" AP_Login " + kSlowLoginMs) != 0 ||
            !driver_.Type(L"login_edit", password) || !driver_.Click(L"login_btn")) {
            ADD_FAILURE() << "the unlock did not start";
            return false;
        }
        return WaitFor([&] { return drives_->LoginAttempts(serial) >= 1; }, kWorkerMs);
    }
    std::string ShownKey() const { return driver_.window().session().selectedKey; }
};

// ---- One listing -----------------------------------------------------------------------------------

// A drive arrives that the window's first listing of the arrival misses: the page, the row and
// the selection all come from that one listing, so the password typed on the shown drive's page
// goes to that drive and to no other.
TEST_F(DriveTruthTest, PageAndSelectionComeFromOneListing) {
    const std::wstring missed = L"VQTRUTHA0001";  // added first: listed first once seen
    const std::wstring shown = L"VQTRUTHB0001";
    ASSERT_EQ(drives_->Run(L"add " + missed + L" --password aaa111 --locked"), 0);
    ASSERT_TRUE(AddDrive(shown, L"--password bbb222 --locked"));
    ASSERT_TRUE(OpenWindow());
    ASSERT_EQ(driver_.Page(), kPageLocked);
    ASSERT_EQ(ShownKey(), testsupport::Narrow(shown));
    MessageBoxPerson person(driver_.handle());

    ASSERT_EQ(drives_->Run(L"fail " + missed + L" GetUsbIdList 1"), 0);
    ASSERT_EQ(drives_->RunPumping(L"plug " + missed), 0);
    // Settled: the window has listed the drives for the arrival, and that listing missed it.
    auto listingMissedIt = [&] {
        return drives_->Output(L"show " + missed).find("fail: GetUsbIdList") == std::string::npos;
    };
    ASSERT_TRUE(WaitFor(listingMissedIt, kDeviceChangeMs));
    PumpMessages();
    EXPECT_EQ(driver_.Page(), kPageLocked);
    EXPECT_EQ(ShownKey(), testsupport::Narrow(shown));
    EXPECT_EQ(driver_.RowCount(), 1);

    ASSERT_TRUE(driver_.Type(L"login_edit", L"bbb222"));
    driver_.PressEnter();
    auto sent = [&] { return drives_->LoginAttempts(shown) + drives_->LoginAttempts(missed); };
    ASSERT_TRUE(WaitFor([&] { return sent() >= 1; }, kWorkerMs));
    EXPECT_EQ(drives_->LoginAttempts(missed), 0) << "the password went to the drive whose page was not shown";
    EXPECT_TRUE(WaitFor([&] { return DriveState(shown) == "unlocked"; }, kWorkerMs));
    EXPECT_EQ(drives_->LoginAttempts(shown), 1);
    EXPECT_EQ(DriveState(missed), "locked");
    EXPECT_TRUE(DriveHasPassword(missed, L"aaa111"));
    EXPECT_EQ(person.Count(), 0u);
}

// ---- The window follows the tool ---------------------------------------------------------------------

// One command of the tool on the drive the window shows, and what the window then shows.
struct ToolStep {
    const char* name;
    std::vector<std::string> arguments;
    const char* input;       // standard input
    const char* stateAfter;  // the drive's state, as "bridgesim list" shows it
    int page;                // the page the window shows for it
    const wchar_t* holds;    // a password the drive verifies afterwards, or null
};

// Each command the tool runs on the open window's drive, one after the other: within the bound of
// a device change the window shows the page of the drive's new state, and no box.
TEST_F(DriveTruthTest, WindowFollowsEachChangeTheToolMakes) {
    const std::wstring serial = L"VQTRUTHC0001";
    const std::string key = testsupport::Narrow(serial);
    ASSERT_TRUE(AddDrive(serial, L"--password abc123 --disk-letter P --cd-letter Q"));
    // The tool's lock opens the volume behind P: as the system's volume.
    VolumeDevices devices(*drives_);
    MAP_VOLUME_OR_END(devices, 'P');
    ASSERT_TRUE(OpenWindow());
    ASSERT_EQ(driver_.Page(), kPageUnlocked);
    MessageBoxPerson person(driver_.handle());

    const ToolStep steps[] = {
        {"lock", {"lock", "P:"}, "", "locked", kPageLocked, L"abc123"},
        {"unlock", {"unlock", "P:", "--password-stdin"}, "abc123\n", "unlocked", kPageUnlocked, L"abc123"},
        {"remove-password", {"remove-password", "P:"}, "", "no-password", kPageNoPassword, nullptr},
        {"set-password", {"set-password", "P:", "--password-stdin"}, "new456\n", "locked", kPageLocked, L"new456"},
        {"reset", {"reset", "P:", "--confirm", key}, "", "no-password", kPageNoPassword, nullptr},
    };
    for (const ToolStep& step : steps) {
        SCOPED_TRACE(step.name);
        const testsupport::ProcessResult run = Tool(step.arguments, step.input);
        ASSERT_EQ(run.exitCode, 0u) << run.output << run.errors;
        ASSERT_EQ(DriveState(serial), step.stateAfter);
        EXPECT_TRUE(WaitForPage(step.page)) << "the window shows page " << driver_.Page();
        EXPECT_EQ(ShownKey(), key);
        if (step.holds != nullptr) {
            EXPECT_TRUE(DriveHasPassword(serial, step.holds));
        }
    }
    EXPECT_EQ(person.Count(), 0u) << "another program's change is shown, not told";
}

// The owner is on the reset page of the locked drive when the tool unlocks it: the reset page no
// longer fits, the window goes on to the open drive's page, and nothing was erased.
TEST_F(DriveTruthTest, ResetPageFollowsAnUnlockByTheTool) {
    const std::wstring serial = L"VQTRUTHD0001";
    ASSERT_TRUE(OpenOn(serial, L"--password abc123 --locked", kPageLocked));
    ASSERT_TRUE(driver_.Click(L"lost_passwd_btn"));
    ASSERT_EQ(driver_.Page(), kPageReset);
    MessageBoxPerson person(driver_.handle());

    const std::string key = testsupport::Narrow(serial);
    const testsupport::ProcessResult run = Tool({"unlock", key, "--password-stdin"}, "abc123\n");
    ASSERT_EQ(run.exitCode, 0u) << run.output << run.errors;
    EXPECT_TRUE(WaitForPage(kPageUnlocked)) << "the window shows page " << driver_.Page();
    EXPECT_EQ(DriveState(serial), "unlocked");
    EXPECT_TRUE(DriveHasPassword(serial, L"abc123")) << "the drive was erased";
    EXPECT_EQ(person.Count(), 0u);
}

// A drive trusted on this computer is open in the window; the tool forgets its password. The
// open drive's page stays, and no longer offers to forget a password that is not kept.
TEST_F(DriveTruthTest, ForgetByTheToolIsShownOnTheOpenPage) {
    const std::wstring serial = L"VQTRUTHK0001";
    const std::string key = testsupport::Narrow(serial);
    ASSERT_TRUE(AddDrive(serial, L"--password abc123"));
    // The account's own store, which the tool uses too.
    const auto store = std::make_shared<trust::TrustedPasswords>();
    PasswordField password;
    ASSERT_TRUE(password.Assign("abc123"));
    ASSERT_EQ(store->Store(key, password), static_cast<DWORD>(ERROR_SUCCESS));
    password.Clear();
    auto* window = new CMainWnd();
    window->UseTrustedPasswords(store);
    ASSERT_TRUE(driver_.Open(window));
    ASSERT_EQ(driver_.Page(), kPageUnlocked);
    auto forgetOffered = [&] {
        DuiLib::CControlUI* button = driver_.Find(L"trust_forget_btn");
        return button != nullptr && button->IsVisible();
    };
    ASSERT_TRUE(forgetOffered());
    MessageBoxPerson person(driver_.handle());

    const testsupport::ProcessResult run = Tool({"forget", key});
    ASSERT_EQ(run.exitCode, 0u) << run.output << run.errors;
    ASSERT_FALSE(store->IsTrusted(key));
    EXPECT_TRUE(WaitFor([&] { return !forgetOffered(); }, kDeviceChangeMs)) << "the page offers to forget it still";
    EXPECT_EQ(driver_.Page(), kPageUnlocked);
    EXPECT_EQ(DriveState(serial), "unlocked");
    EXPECT_EQ(person.Count(), 0u);
}

// ---- A lock stays ------------------------------------------------------------------------------------

// A drive trusted on this computer is open in the window; the tool locks it. The window shows the
// locked page and does not open the drive again with the password kept here.
TEST_F(DriveTruthTest, LockByTheToolIsNotUndoneByTheKeptPassword) {
    const std::wstring serial = L"VQTRUTHE0001";
    ASSERT_TRUE(AddDrive(serial, L"--password abc123 --disk-letter P --cd-letter Q"));
    VolumeDevices devices(*drives_);
    MAP_VOLUME_OR_END(devices, 'P');
    // The account's own store, which the tool uses too.
    const auto store = std::make_shared<trust::TrustedPasswords>();
    auto* window = new CMainWnd();
    window->UseTrustedPasswords(store);
    ASSERT_TRUE(driver_.Open(window));
    ASSERT_EQ(driver_.Page(), kPageUnlocked);
    PasswordField password;
    ASSERT_TRUE(password.Assign("abc123"));
    ASSERT_EQ(store->Store(ShownKey(), password), static_cast<DWORD>(ERROR_SUCCESS));
    password.Clear();
    MessageBoxPerson person(driver_.handle());

    const testsupport::ProcessResult run = Tool({"lock", "P:"});
    ASSERT_EQ(run.exitCode, 0u) << run.output << run.errors;
    ASSERT_TRUE(WaitForPage(kPageLocked)) << "the window shows page " << driver_.Page();
    // Some seconds later the drive is still locked: nothing unlocked it behind its owner.
    EXPECT_FALSE(WaitFor([&] { return driver_.Page() != kPageLocked || DriveState(serial) != "locked"; }, 6000));
    EXPECT_EQ(DriveState(serial), "locked");
    EXPECT_EQ(drives_->LoginAttempts(serial), 0) << "the kept password was sent to the drive";
    EXPECT_TRUE(store->IsTrusted(ShownKey())) << "the copy is kept for the owner's next unlock";
    EXPECT_EQ(person.Count(), 0u);
}

// ---- Two programs on one drive -----------------------------------------------------------------------

// The window's unlock is under way when the tool is told to reset the drive: the tool is refused
// as "in use", nothing is erased, and the window's unlock ends on the open drive's page.
TEST_F(DriveTruthTest, ToolIsRefusedWhileTheWindowUnlocks) {
    const std::wstring serial = L"VQTRUTHF0001";
    ASSERT_TRUE(OpenOn(serial, L"--password abc123 --locked", kPageLocked));
    MessageBoxPerson person(driver_.handle());
    ASSERT_TRUE(StartSlowWindowUnlock(serial, L"abc123"));

    const std::string key = testsupport::Narrow(serial);
    const testsupport::ProcessResult reset = Tool({"reset", key, "--confirm", key});
    const std::string said = reset.output + reset.errors;
    EXPECT_EQ(reset.exitCode, kToolDriveInUse) << said;
    EXPECT_NE(said.find("in use by another program"), std::string::npos) << said;
    EXPECT_TRUE(DriveHasPassword(serial, L"abc123")) << "the drive was erased";

    EXPECT_TRUE(WaitForPage(kPageUnlocked, kWorkerMs)) << "the window shows page " << driver_.Page();
    EXPECT_EQ(DriveState(serial), "unlocked");
    EXPECT_TRUE(DriveHasPassword(serial, L"abc123"));
    EXPECT_NE(drives_->Output(L"show " + serial).find("file-system: exFAT"), std::string::npos);
    EXPECT_EQ(person.Count(), 0u);
}

// The tool's unlock is under way when the owner presses "Unlock" in the window: the window says
// that another program is using the drive and sends it nothing; once the tool is done, the window
// shows the open drive.
TEST_F(DriveTruthTest, WindowIsToldWhileTheToolUnlocks) {
    const std::wstring serial = L"VQTRUTHG0001";
    ASSERT_TRUE(OpenOn(serial, L"--password abc123 --locked", kPageLocked));
    ASSERT_EQ(drives_->Run(L"delay " + serial + L" AP_Login " + kSlowLoginMs), 0);
    MessageBoxPerson person(driver_.handle());

    testsupport::ProcessResult unlock;
    std::atomic<bool> toolEnded{false};
    std::jthread tool([&unlock, &toolEnded, key = testsupport::Narrow(serial)] {
        unlock = testsupport::RunBesideTest(L"vqssd.exe", {"unlock", key, "--password-stdin"},
                                            {std::string("abc123\n")});
        toolEnded = true;
    });
    // The tool has sent the password and waits for the drive's late answer.
    ASSERT_TRUE(WaitFor([&] { return drives_->LoginAttempts(serial) >= 1; }, kWorkerMs));
    ASSERT_TRUE(driver_.Type(L"login_edit", L"abc123"));
    ASSERT_TRUE(driver_.Click(L"login_btn"));
    ASSERT_TRUE(WaitFor([&] { return person.Count() >= 1; }, kWorkerMs));
    EXPECT_EQ(person.Boxes()[0].text, GetLangText(L"TIPS_Alert_Drive_Busy"));
    EXPECT_NE(person.Boxes()[0].text.find(L"Another program is using this drive"), std::wstring::npos);

    ASSERT_TRUE(WaitFor([&] { return toolEnded.load(); }, kWorkerMs));
    tool.join();
    EXPECT_EQ(unlock.exitCode, 0u) << unlock.output << unlock.errors;
    EXPECT_TRUE(WaitForPage(kPageUnlocked)) << "the window shows page " << driver_.Page();
    EXPECT_EQ(DriveState(serial), "unlocked");
    EXPECT_EQ(drives_->LoginAttempts(serial), 1) << "the window sent the password too";
    EXPECT_TRUE(DriveHasPassword(serial, L"abc123"));
    EXPECT_EQ(person.Count(), 1u);
}

// ---- What happened, as it happened -------------------------------------------------------------------

// The drive is pulled while it answers an unlock: the window says it was unplugged, never that the
// password was wrong.
TEST_F(DriveTruthTest, DrivePulledDuringAnUnlockIsToldAsUnplugged) {
    const std::wstring serial = L"VQTRUTHH0001";
    ASSERT_TRUE(OpenOn(serial, L"--password abc123 --locked", kPageLocked));
    MessageBoxPerson person(driver_.handle());
    ASSERT_TRUE(StartSlowWindowUnlock(serial, L"abc123"));
    ASSERT_EQ(drives_->RunPumping(L"unplug " + serial), 0);

    ASSERT_TRUE(WaitFor([&] { return person.Count() >= 1; }, kWorkerMs));
    EXPECT_TRUE(WaitForPage(kPageNotice)) << "the window shows page " << driver_.Page();
    PumpMessages();
    ASSERT_EQ(person.Count(), 1u);
    EXPECT_EQ(person.Boxes()[0].text, GetLangText(L"TIPS_Alert_Drive_Gone"));
    EXPECT_NE(person.Boxes()[0].text, GetLangText(L"TIPS_Alert_Unlock_Fail"));
    EXPECT_EQ(driver_.RowCount(), 0);
    EXPECT_FALSE(drives_->Attached(serial));
    EXPECT_TRUE(DriveHasPassword(serial, L"abc123"));
}

// The password is removed but the chip does not restart: the window says so, and shows the page
// of the drive as it is (without password), not the removal page.
TEST_F(DriveTruthTest, RemovalWhoseRestartFailsShowsTheDrivesState) {
    const std::wstring serial = L"VQTRUTHJ0001";
    ASSERT_TRUE(OpenOn(serial, L"--password abc123", kPageUnlocked));
    ASSERT_EQ(drives_->Run(L"fail " + serial + L" JMChipRstEx 1"), 0);
    MessageBoxPerson person(driver_.handle());
    ASSERT_TRUE(driver_.Click(L"unlock_btn"));
    ASSERT_EQ(driver_.Page(), kPageRemovePassword);
    ASSERT_TRUE(driver_.Click(L"delete_confirm_btn"));

    ASSERT_TRUE(WaitFor([&] { return person.Count() >= 1; }, kWorkerMs));
    EXPECT_EQ(person.Boxes()[0].text, GetLangText(L"TIPS_Alert_Restart_Failed"));
    EXPECT_TRUE(WaitForPage(kPageNoPassword, kWorkerMs)) << "the window shows page " << driver_.Page();
    EXPECT_EQ(DriveState(serial), "no-password");
    EXPECT_TRUE(drives_->Attached(serial));
    EXPECT_EQ(person.Count(), 1u);
}

}  // namespace
