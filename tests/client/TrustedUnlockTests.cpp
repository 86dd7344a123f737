// Drives trusted on this computer, worked through the window as their owner works it: the
// option on the unlock page, the drive that opens by itself, the copy that no longer fits, the
// monthly question, and the copy following forget, change and removal. Each test has a store of
// its own in the prefix's registry and a clock it moves.

#include "MainWindowFixture.h"
#include "OrganisationPolicyValues.h"

#include "client/trust/TrustedPasswords.h"
#include "duilib/Control/UICheckBox.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace DuiLib;

namespace {

constexpr std::uint64_t kDay = trust::kClockUnitsPerDay;

class ManualClock final : public trust::TrustClock {
public:
    [[nodiscard]] std::uint64_t Now() const override { return now_; }
    void Advance(std::uint64_t units) { now_ += units; }

private:
    std::uint64_t now_ = 133'500'000'000'000'000ULL;
};

class TrustedUnlockTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string name = info->name();
        trust::StoreLocation location;
        location.path = L"Software\\VelquoraTests\\" + std::wstring(name.begin(), name.end());
        store_ = std::make_shared<trust::TrustedPasswords>(location, clock_);
        ASSERT_EQ(store_->ForgetAll(), static_cast<DWORD>(ERROR_SUCCESS));
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        (void)store_->ForgetAll();
    }

    // A window with the test's store, as the client makes it.
    bool OpenTrusting() {
        auto* window = new CMainWnd();
        window->UseTrustedPasswords(store_);
        if (!driver_.Open(window)) {
            ADD_FAILURE() << "no window (is there a display?)";
            return false;
        }
        return true;
    }
    // Closes the window and locks the drive, as a drive pulled and plugged again comes back.
    void CloseAndLock(const std::wstring& serial) {
        driver_.Close();
        ASSERT_EQ(drives_->Run(L"lock " + serial), 0);
    }
    bool WaitForPage(int page, unsigned long timeoutMs = kWorkerMs) {
        return WaitFor([&] { return driver_.Page() == page; }, timeoutMs);
    }
    CCheckBoxUI* Option() { return dynamic_cast<CCheckBoxUI*>(driver_.Find(L"trust_option")); }
    bool Shown(const wchar_t* name) {
        CControlUI* control = driver_.Find(name);
        return control != nullptr && control->IsVisible();
    }
    std::string Key() const { return driver_.window().session().selectedKey; }
    std::string StoredPassword(const std::string& key) const {
        PasswordField password;
        return store_->Load(key, password).state == trust::SealedCopy::State::Opened ? password.bytes : "";
    }
    // Types the password with the option ticked or not, and waits for the open drive's page.
    void TypedUnlock(const std::wstring& password, bool trust) {
        ASSERT_NE(Option(), nullptr);
        if (Option()->IsChecked() != trust) {
            ASSERT_TRUE(driver_.Click(L"trust_option"));
        }
        EXPECT_EQ(Option()->IsChecked(), trust);
        ASSERT_TRUE(driver_.Type(L"login_edit", password));
        driver_.PressEnter();
        ASSERT_TRUE(WaitForPage(kPageUnlocked));
    }

    std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
    std::shared_ptr<trust::TrustedPasswords> store_;
};

TEST_F(TrustedUnlockTest, OptionIsOffByDefaultAndATypedUnlockKeepsNothing) {
    const std::wstring serial = L"VQTRUSTW0001";
    ASSERT_TRUE(AddDrive(serial, L"--password abc123 --locked"));
    ASSERT_TRUE(OpenTrusting());
    ASSERT_EQ(driver_.Page(), kPageLocked);
    ASSERT_NE(Option(), nullptr);
    EXPECT_TRUE(Shown(L"trust_option"));
    EXPECT_FALSE(Option()->IsChecked());
    EXPECT_EQ(driver_.Text(L"trust_option"), GetLangText(L"ACTION_Trust_Computer"));
    EXPECT_FALSE(Shown(L"trust_notice"));
    // Space on the focused option turns it over, as for any check box.
    Option()->SetFocus();
    ::SendMessageW(driver_.handle(), WM_KEYDOWN, VK_SPACE, 0);
    PumpMessages();
    EXPECT_TRUE(Option()->IsChecked());
    ::SendMessageW(driver_.handle(), WM_KEYDOWN, VK_SPACE, 0);
    PumpMessages();
    EXPECT_FALSE(Option()->IsChecked());

    // Enter on the option presses the unlock button, as in a dialog; the option stays as it was.
    ASSERT_TRUE(driver_.Type(L"login_edit", L"abc123"));
    Option()->SetFocus();
    ::SendMessageW(driver_.handle(), WM_KEYDOWN, VK_RETURN, 0);
    ASSERT_TRUE(WaitForPage(kPageUnlocked));
    EXPECT_FALSE(Option()->IsChecked());
    EXPECT_FALSE(store_->IsTrusted(Key()));
    EXPECT_FALSE(Shown(L"trust_forget_btn"));
}

// First unlock with the option; the next time the drive opens by itself, until it is forgotten.
TEST_F(TrustedUnlockTest, TrustedDriveOpensByItselfUntilForgotten) {
    const std::wstring serial = L"VQTRUSTW0002";
    ASSERT_TRUE(AddDrive(serial, L"--password abc123 --locked"));
    ASSERT_TRUE(OpenTrusting());
    ASSERT_EQ(driver_.Page(), kPageLocked);
    TypedUnlock(L"abc123", true);
    const std::string key = Key();
    EXPECT_EQ(StoredPassword(key), "abc123");
    EXPECT_TRUE(Shown(L"trust_forget_btn"));
    EXPECT_EQ(driver_.Text(L"trust_forget_btn"), GetLangText(L"ACTION_Trust_Forget"));

    CloseAndLock(serial);
    clock_->Advance(29 * kDay);
    ASSERT_TRUE(OpenTrusting());
    ASSERT_TRUE(WaitForPage(kPageUnlocked));
    EXPECT_EQ(DriveState(serial), "unlocked");
    EXPECT_EQ(driver_.Text(L"find_device"), GetLangText(L"TIPS_Trust_Unlocked_Automatically"));
    EXPECT_TRUE(Shown(L"trust_forget_btn"));
    EXPECT_EQ(drives_->LoginAttempts(serial), 2);

    ASSERT_TRUE(driver_.Click(L"trust_forget_btn"));
    ASSERT_TRUE(WaitFor([&] { return !Shown(L"trust_forget_btn"); }, kWorkerMs));
    EXPECT_FALSE(store_->IsTrusted(key));

    CloseAndLock(serial);
    ASSERT_TRUE(OpenTrusting());
    EXPECT_EQ(driver_.Page(), kPageLocked);
    EXPECT_FALSE(Option()->IsChecked());
    EXPECT_EQ(drives_->LoginAttempts(serial), 2);
}

// The password was changed on another computer: the locked drive refuses the copy twice (a call
// lost to a passing fault costs no copy), then the copy goes, the page says so, nothing retries.
TEST_F(TrustedUnlockTest, CopyThatNoLongerUnlocksIsDeletedAndTheOwnerIsTold) {
    const std::wstring serial = L"VQTRUSTW0003";
    ASSERT_TRUE(AddDrive(serial, L"--password abc123 --locked"));
    ASSERT_TRUE(OpenTrusting());
    TypedUnlock(L"abc123", true);
    const std::string key = Key();
    driver_.Close();
    ASSERT_EQ(drives_->Run(L"remove " + serial), 0);
    ASSERT_TRUE(AddDrive(serial, L"--password other9 --locked"));

    ASSERT_TRUE(OpenTrusting());
    MessageBoxPerson person(driver_.handle());
    ASSERT_TRUE(WaitFor([&] { return Shown(L"trust_notice"); }, kWorkerMs));
    EXPECT_EQ(driver_.Page(), kPageLocked);
    EXPECT_EQ(driver_.Text(L"trust_notice"), GetLangText(L"TIPS_Trust_Copy_Failed"));
    EXPECT_FALSE(store_->IsTrusted(key));
    EXPECT_FALSE(Option()->IsChecked());
    EXPECT_EQ(DriveState(serial), "locked");
    // The typed unlock and two attempts with the copy; the page stays, and no box interrupts the
    // owner.
    WaitFor([] { return false; }, 1500);
    EXPECT_EQ(drives_->LoginAttempts(serial), 3);
    EXPECT_EQ(person.Count(), 0u);
    EXPECT_EQ(driver_.Page(), kPageLocked);

    // Typed right, with the option: trusted again with the new password.
    TypedUnlock(L"other9", true);
    EXPECT_EQ(StoredPassword(key), "other9");
}

TEST_F(TrustedUnlockTest, EveryThirtyDaysThePasswordIsTypedOnce) {
    const std::wstring serial = L"VQTRUSTW0004";
    ASSERT_TRUE(AddDrive(serial, L"--password abc123 --locked"));
    ASSERT_TRUE(OpenTrusting());
    TypedUnlock(L"abc123", true);
    const std::string key = Key();

    CloseAndLock(serial);
    clock_->Advance(30 * kDay);
    ASSERT_TRUE(OpenTrusting());
    WaitFor([] { return false; }, 500);
    ASSERT_EQ(driver_.Page(), kPageLocked);
    EXPECT_EQ(DriveState(serial), "locked");
    EXPECT_EQ(drives_->LoginAttempts(serial), 1);
    EXPECT_TRUE(Shown(L"trust_notice"));
    EXPECT_EQ(driver_.Text(L"trust_notice"), GetLangText(L"TIPS_Trust_Monthly_Check"));
    EXPECT_TRUE(Option()->IsChecked());  // still trusted: typing it keeps the copy

    PasswordField kept;
    const std::uint64_t before = store_->Load(key, kept).lastTypedUnlock;
    TypedUnlock(L"abc123", true);
    EXPECT_EQ(store_->Load(key, kept).lastTypedUnlock, before + 30 * kDay);

    // The 30 days start again.
    CloseAndLock(serial);
    clock_->Advance(29 * kDay);
    ASSERT_TRUE(OpenTrusting());
    ASSERT_TRUE(WaitForPage(kPageUnlocked));
    EXPECT_EQ(driver_.Text(L"find_device"), GetLangText(L"TIPS_Trust_Unlocked_Automatically"));
}

// Changing the password through the client updates the copy; removing it deletes the copy.
TEST_F(TrustedUnlockTest, CopyFollowsChangeAndRemoval) {
    const std::wstring serial = L"VQTRUSTW0005";
    ASSERT_TRUE(AddDrive(serial, L"--password abc123 --locked"));
    ASSERT_TRUE(OpenTrusting());
    TypedUnlock(L"abc123", true);
    const std::string key = Key();

    ASSERT_TRUE(driver_.Click(L"modifylock_btn"));
    ASSERT_EQ(driver_.Page(), kPageChangePassword);
    ASSERT_TRUE(driver_.Type(L"modify_Old_edit", L"abc123"));
    ASSERT_TRUE(driver_.Type(L"modify_first_edit", L"new456"));
    ASSERT_TRUE(driver_.Type(L"modify_sec_edit", L"new456"));
    ASSERT_TRUE(driver_.Click(L"modify_confirm_btn"));
    ASSERT_TRUE(WaitForPage(kPageUnlocked));
    ASSERT_TRUE(DriveHasPassword(serial, L"new456"));
    EXPECT_EQ(StoredPassword(key), "new456");

    MessageBoxPerson person(driver_.handle());
    ASSERT_TRUE(driver_.Click(L"unlock_btn"));
    ASSERT_EQ(driver_.Page(), kPageRemovePassword);
    ASSERT_TRUE(driver_.Click(L"delete_confirm_btn"));
    ASSERT_TRUE(WaitFor([&] { return DriveState(serial) == "no-password"; }, kDeviceChangeMs));
    ASSERT_TRUE(WaitFor([&] { return !store_->IsTrusted(key); }, kWorkerMs));
}

// A client running as another account than the session's offers nothing and reads no copy.
TEST_F(TrustedUnlockTest, WithoutAStoreTheOptionIsNotOffered) {
    const std::wstring serial = L"VQTRUSTW0006";
    ASSERT_TRUE(AddDrive(serial, L"--password abc123 --locked"));
    auto* window = new CMainWnd();
    window->UseTrustedPasswords(nullptr);
    ASSERT_TRUE(driver_.Open(window));
    ASSERT_EQ(driver_.Page(), kPageLocked);
    EXPECT_FALSE(Shown(L"trust_option"));
    ASSERT_TRUE(driver_.Type(L"login_edit", L"abc123"));
    driver_.PressEnter();
    ASSERT_TRUE(WaitForPage(kPageUnlocked));
    EXPECT_FALSE(Shown(L"trust_forget_btn"));
}

// The organisation does not allow kept passwords: the option is not offered, a trusted drive
// does not open by itself, and its copy is deleted as soon as the window sees it.
TEST_F(TrustedUnlockTest, TheOrganisationTurnsKeptPasswordsOff) {
    const std::wstring serial = L"VQTRUSTW0007";
    ASSERT_TRUE(AddDrive(serial, L"--password abc123 --locked"));
    ASSERT_TRUE(OpenTrusting());
    TypedUnlock(L"abc123", true);
    const std::string key = Key();
    ASSERT_EQ(StoredPassword(key), "abc123");
    CloseAndLock(serial);

    testsupport::OrganisationPolicyValues policies;
    ASSERT_TRUE(policies.Set(L"AllowTrustedComputerUnlock", 0));
    ASSERT_TRUE(OpenTrusting());
    ASSERT_EQ(driver_.Page(), kPageLocked);
    EXPECT_FALSE(Shown(L"trust_option"));
    EXPECT_FALSE(store_->IsTrusted(key)) << "the copy was deleted when the page showed";
    PumpMessages();
    EXPECT_EQ(driver_.Page(), kPageLocked);
    EXPECT_EQ(DriveState(serial), "locked");
    ASSERT_TRUE(driver_.Type(L"login_edit", L"abc123"));
    driver_.PressEnter();
    ASSERT_TRUE(WaitForPage(kPageUnlocked));
    EXPECT_FALSE(Shown(L"trust_forget_btn"));
    EXPECT_FALSE(store_->IsTrusted(key));
}

}  // namespace
