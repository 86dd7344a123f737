// Drives that lock with the computer, as the window shows them: the option on the open drive's
// page that shows and writes this computer's setting (and says so when the write fails), the
// note of a drive that stayed open told once on its next page, and a trusted drive the service
// locked that does not open again with its copy. Each test has keys of its own below
// HKEY_LOCAL_MACHINE in the prefix's registry.

#include "MainWindowFixture.h"
#include "OrganisationPolicyValues.h"

#include "client/operations/AutoLockSettings.h"
#include "client/operations/DriveAnnouncement.h"
#include "client/pages/AutoLockOption.h"
#include "client/trust/StoreKeyRights.h"
#include "client/trust/TrustedPasswords.h"
#include "duilib/Control/UICheckBox.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace DuiLib;

namespace {

constexpr const wchar_t* kTestRoot = L"Software\\VelquoraTests\\AutoLockWindow";

// The rights of a key the window may not write, as for a program without the rights: every key
// it would make or write is refused.
class RefusedKeyRights final : public trust::KeyRights {
public:
    DWORD Apply(HKEY, const std::wstring&, PSECURITY_DESCRIPTOR) override { return ERROR_ACCESS_DENIED; }
    DWORD Open(HKEY root, const std::wstring& path, REGSAM access, base::UniqueRegistryKey& key) override {
        if ((access & KEY_SET_VALUE) != 0) {
            return ERROR_ACCESS_DENIED;
        }
        return system_.Open(root, path, access, key);
    }

private:
    trust::SystemKeyRights system_;
};

class AutoLockWindowTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        const std::wstring path = std::wstring(kTestRoot) + L"\\" + std::wstring(name.begin(), name.end());
        location_.settingsPath = path + L"\\Settings";
        location_.stayedOpenPath = path + L"\\StayedOpen";
        location_.lockedPath = path + L"\\Locked";
        settings_ = std::make_shared<auto_lock::AutoLockSettings>(location_);
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        (void)::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kTestRoot);
    }

    // A window with the test's keys (and, when given, its store of sealed copies).
    bool OpenWith(std::shared_ptr<const auto_lock::AutoLockSettings> settings,
                  std::shared_ptr<const trust::TrustedPasswords> store = nullptr) {
        auto* window = new CMainWnd();
        window->UseAutoLockSettings(std::move(settings));
        if (store) {
            window->UseTrustedPasswords(std::move(store));
        }
        if (!driver_.Open(window)) {
            ADD_FAILURE() << "no window (is there a display?)";
            return false;
        }
        return true;
    }
    CCheckBoxUI* Option() { return dynamic_cast<CCheckBoxUI*>(driver_.Find(AutoLockOption::kOption)); }
    bool Shown(const wchar_t* name) {
        CControlUI* control = driver_.Find(name);
        return control != nullptr && control->IsVisible();
    }
    std::string Key() const { return driver_.window().session().selectedKey; }
    void PressSpace() {
        ::SendMessageW(driver_.handle(), WM_KEYDOWN, VK_SPACE, 0);
        PumpMessages();
    }

    auto_lock::Location location_;
    std::shared_ptr<auto_lock::AutoLockSettings> settings_;
};

// The option shows the setting as stored, and a click or Space on it writes it at once.
TEST_F(AutoLockWindowTest, OptionShowsTheComputersSettingAndWritesIt) {
    ASSERT_EQ(settings_->SetLockWithComputer(true), static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_TRUE(AddDrive(L"VQAUTOWIN001", L"--password abc123"));
    ASSERT_TRUE(OpenWith(settings_));
    ASSERT_EQ(driver_.Page(), kPageUnlocked);
    ASSERT_NE(Option(), nullptr);
    EXPECT_TRUE(Shown(AutoLockOption::kOption));
    EXPECT_TRUE(Option()->IsChecked());
    EXPECT_TRUE(Option()->IsEnabled());
    EXPECT_TRUE(Option()->IsTabStop()) << "reachable by keyboard";
    EXPECT_EQ(driver_.Text(AutoLockOption::kOption), GetLangText(L"ACTION_AutoLock_Computer"));

    ASSERT_TRUE(driver_.Click(AutoLockOption::kOption));
    PumpMessages();
    EXPECT_FALSE(Option()->IsChecked());
    EXPECT_FALSE(settings_->LockWithComputer());

    Option()->SetFocus();
    PressSpace();
    EXPECT_TRUE(Option()->IsChecked());
    EXPECT_TRUE(settings_->LockWithComputer());

    // The tool turns it off meanwhile: the page follows once it is told.
    ASSERT_EQ(settings_->SetLockWithComputer(false), static_cast<DWORD>(ERROR_SUCCESS));
    AnnounceDriveChanged();
    EXPECT_TRUE(WaitFor([&] { return !Option()->IsChecked(); }, kWorkerMs));
    EXPECT_EQ(driver_.Page(), kPageUnlocked);
}

// While the organisation's policy decides, the option shows the policy's value whatever the
// setting, is unavailable and marked as set by the organisation; a click writes nothing. Without
// the policy it is the person's again.
TEST_F(AutoLockWindowTest, UnderThePolicyTheOptionShowsItsValueAndIsUnavailable) {
    const struct {
        const char* name;
        DWORD policy;
        bool setting;
    } cases[] = {
        {"forced on, setting off", 1, false},
        {"forced off, setting on", 0, true},
    };
    ASSERT_TRUE(AddDrive(L"VQAUTOWIN009", L"--password abc123"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::OrganisationPolicyValues policies;
        ASSERT_TRUE(policies.Set(L"LockWhenComputerLocks", c.policy));
        ASSERT_EQ(settings_->SetLockWithComputer(c.setting), static_cast<DWORD>(ERROR_SUCCESS));
        ASSERT_TRUE(OpenWith(settings_));
        ASSERT_EQ(driver_.Page(), kPageUnlocked);
        ASSERT_NE(Option(), nullptr);
        EXPECT_TRUE(Shown(AutoLockOption::kOption));
        EXPECT_EQ(Option()->IsChecked(), c.policy == 1);
        EXPECT_FALSE(Option()->IsEnabled());
        EXPECT_EQ(std::wstring(Option()->GetToolTip()), GetLangText(L"TIPS_Policy_Set"));

        (void)driver_.Click(AutoLockOption::kOption);
        PumpMessages();
        EXPECT_EQ(Option()->IsChecked(), c.policy == 1);
        EXPECT_EQ(settings_->LockWithComputer(), c.setting) << "the setting is not written";

        // The policy goes: the page shows the setting again, available, once it is shown anew.
        ASSERT_TRUE(policies.Clear());
        AnnounceDriveChanged();
        EXPECT_TRUE(WaitFor([&] { return Option()->IsEnabled(); }, kWorkerMs));
        EXPECT_EQ(Option()->IsChecked(), c.setting);
        EXPECT_EQ(std::wstring(Option()->GetToolTip()), L"");
        driver_.Close();
    }
}

// Off unless turned on: with nothing stored the option is shown clear.
TEST_F(AutoLockWindowTest, OptionIsClearWhileNothingIsStored) {
    ASSERT_TRUE(AddDrive(L"VQAUTOWIN002", L"--password abc123"));
    ASSERT_TRUE(OpenWith(settings_));
    ASSERT_EQ(driver_.Page(), kPageUnlocked);
    ASSERT_NE(Option(), nullptr);
    EXPECT_TRUE(Shown(AutoLockOption::kOption));
    EXPECT_FALSE(Option()->IsChecked());
}

// A write the system refuses: the person is told, and the option shows what is stored.
TEST_F(AutoLockWindowTest, AWriteThatFailsIsToldAndTheOptionShowsWhatIsStored) {
    ASSERT_EQ(settings_->SetLockWithComputer(false), static_cast<DWORD>(ERROR_SUCCESS));
    auto_lock::Location refused = location_;
    refused.rights = std::make_shared<RefusedKeyRights>();
    const auto settings = std::make_shared<const auto_lock::AutoLockSettings>(refused);
    ASSERT_TRUE(AddDrive(L"VQAUTOWIN003", L"--password abc123"));
    ASSERT_TRUE(OpenWith(settings));
    ASSERT_EQ(driver_.Page(), kPageUnlocked);
    ASSERT_NE(Option(), nullptr);

    MessageBoxPerson person(driver_.handle());
    ASSERT_TRUE(driver_.Click(AutoLockOption::kOption));
    ASSERT_TRUE(WaitFor([&] { return person.Count() >= 1; }, kWorkerMs));
    PumpMessages();
    const AnsweredBox box = person.Boxes()[0];
    EXPECT_EQ(box.text, GetLangText(L"TIPS_AutoLock_Not_Saved"));
    EXPECT_EQ(box.caption, GetLangText(L"MessageBoxPrompts"));
    EXPECT_FALSE(Option()->IsChecked());
    EXPECT_FALSE(settings_->LockWithComputer());
    EXPECT_EQ(person.Count(), 1u);
}

// The service noted that the open drive stayed open (files were in use): its page says so, the
// note is deleted, and once the person moves on the page no longer says it.
TEST_F(AutoLockWindowTest, TheOpenDrivesPageTellsItStayedOpenOnce) {
    const std::wstring serial = L"VQAUTOWIN004";
    ASSERT_TRUE(AddDrive(serial, L"--password abc123"));
    ASSERT_EQ(settings_->NoteStayedOpen("VQAUTOWIN004"), static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_TRUE(OpenWith(settings_));
    ASSERT_EQ(driver_.Page(), kPageUnlocked);
    ASSERT_EQ(Key(), "VQAUTOWIN004");
    EXPECT_TRUE(Shown(L"stayed_open_unlocked"));
    EXPECT_EQ(driver_.Text(L"stayed_open_unlocked"), GetLangText(L"TIPS_AutoLock_Stayed_Open"));
    EXPECT_FALSE(settings_->StayedOpen(Key())) << "told once: the note is gone";

    // Read again (another program changed a drive): the page stays, and so does what it says.
    AnnounceDriveChanged();
    PumpMessages();
    EXPECT_TRUE(Shown(L"stayed_open_unlocked"));

    // To the change page and back: told, and done.
    ASSERT_TRUE(driver_.Click(L"modifylock_btn"));
    ASSERT_TRUE(WaitFor([&] { return driver_.Page() == kPageChangePassword; }, kWorkerMs));
    ASSERT_TRUE(driver_.Click(L"modify_cancel_btn"));
    ASSERT_TRUE(WaitFor([&] { return driver_.Page() == kPageUnlocked; }, kWorkerMs));
    EXPECT_FALSE(Shown(L"stayed_open_unlocked"));
}

// The note of a drive that was locked since (by hand, or pulled) is told on its unlock page.
TEST_F(AutoLockWindowTest, TheUnlockPageTellsItStayedOpen) {
    const std::wstring serial = L"VQAUTOWIN005";
    ASSERT_TRUE(AddDrive(serial, L"--password abc123 --locked"));
    ASSERT_EQ(settings_->NoteStayedOpen("VQAUTOWIN005"), static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_TRUE(OpenWith(settings_));
    ASSERT_EQ(driver_.Page(), kPageLocked);
    EXPECT_TRUE(Shown(L"stayed_open_locked"));
    EXPECT_EQ(driver_.Text(L"stayed_open_locked"), GetLangText(L"TIPS_AutoLock_Stayed_Open"));
    EXPECT_FALSE(settings_->StayedOpen(Key()));

    ASSERT_TRUE(driver_.Type(L"login_edit", L"abc123"));
    driver_.PressEnter();
    ASSERT_TRUE(WaitFor([&] { return driver_.Page() == kPageUnlocked; }, kWorkerMs));
    EXPECT_FALSE(Shown(L"stayed_open_unlocked")) << "told already on the unlock page";
}

// A drive without a note shows none, on either page.
TEST_F(AutoLockWindowTest, NoNoteNoNotice) {
    ASSERT_TRUE(AddDrive(L"VQAUTOWIN006", L"--password abc123 --locked"));
    ASSERT_EQ(settings_->NoteStayedOpen("VQAUTOWIN999"), static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_TRUE(OpenWith(settings_));
    ASSERT_EQ(driver_.Page(), kPageLocked);
    EXPECT_FALSE(Shown(L"stayed_open_locked"));
    EXPECT_TRUE(settings_->StayedOpen("VQAUTOWIN999")) << "another drive's note waits for that drive";
}

// The service locked a trusted drive when the computer locked: the window comes to its locked
// page and does not open it with its copy behind the locked screen; the typed password does, and
// takes the mark away.
TEST_F(AutoLockWindowTest, ATrustedDriveLockedWithTheComputerWaitsForItsPassword) {
    const std::wstring serial = L"VQAUTOWIN007";
    ASSERT_TRUE(AddDrive(serial, L"--password abc123 --locked"));
    trust::StoreLocation storeLocation;
    storeLocation.path = std::wstring(L"Software\\VelquoraTests\\AutoLockWindowStore");
    const auto store = std::make_shared<trust::TrustedPasswords>(storeLocation);
    ASSERT_EQ(store->ForgetAll(), static_cast<DWORD>(ERROR_SUCCESS));
    PasswordField password;
    ASSERT_TRUE(password.Assign("abc123"));
    ASSERT_EQ(store->Store("VQAUTOWIN007", password), static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_EQ(settings_->MarkLockedByComputer("VQAUTOWIN007"), static_cast<DWORD>(ERROR_SUCCESS));

    ASSERT_TRUE(OpenWith(settings_, store));
    // The page's sealed unlock runs as a job, which holds the unlock button while it runs.
    ASSERT_TRUE(WaitFor([&] { return driver_.Find(L"login_btn")->IsEnabled(); }, kWorkerMs));
    EXPECT_EQ(driver_.Page(), kPageLocked);
    EXPECT_EQ(DriveState(serial), "locked");
    EXPECT_EQ(drives_->LoginAttempts(serial), 0) << "the copy was not sent to the drive";
    EXPECT_TRUE(store->IsTrusted("VQAUTOWIN007"));

    ASSERT_TRUE(driver_.Type(L"login_edit", L"abc123"));
    driver_.PressEnter();
    ASSERT_TRUE(WaitFor([&] { return driver_.Page() == kPageUnlocked; }, kWorkerMs));
    EXPECT_EQ(DriveState(serial), "unlocked");
    EXPECT_FALSE(settings_->IsLockedByComputer("VQAUTOWIN007"));
    driver_.Close();
    (void)store->ForgetAll();
}

}  // namespace
