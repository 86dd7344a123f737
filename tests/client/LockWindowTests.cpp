// "Lock" on the unlocked drive's page, as the drive's owner works it: offered only for a drive
// with a password, refused with a message naming the drive while a program holds its volume,
// and then, tried again, the drive locked and the window on its locked page.

#include "MainWindowFixture.h"
#include "TestFolders.h"
#include "VolumeDevices.h"
#include "base/Win32Handles.h"
#include "client/pages/LockAction.h"
#include "client/trust/TrustedPasswords.h"

#include <gtest/gtest.h>

#include <string>

using namespace DuiLib;

namespace {


class LockWindowTest : public MainWindowTest {
protected:
    CControlUI* LockButton() { return driver_.Find(LockAction::kButton); }
    bool WaitForPage(int page, unsigned long timeoutMs = kDeviceChangeMs) {
        return WaitFor([&] { return driver_.Page() == page; }, timeoutMs);
    }
    bool WaitForBoxes(const MessageBoxPerson& person, std::size_t count) {
        return WaitFor([&] { return person.Count() >= count; }, kWorkerMs);
    }
};

// Without a password there is nothing to lock: the page of such a drive offers no "Lock".
TEST_F(LockWindowTest, NotOfferedForADriveWithoutPassword) {
    ASSERT_TRUE(OpenOn(L"VQLOCKWIN001", L"", kPageNoPassword));
    ASSERT_NE(LockButton(), nullptr);
    EXPECT_FALSE(LockButton()->IsVisible());
}

// The person's way through: the offer, a refusal while a program holds the volume (the message
// names P:, the drive stays open), and the retry that locks it.
TEST_F(LockWindowTest, LocksTheDriveAndShowsItsLockedPage) {
    const std::wstring serial = L"VQLOCKWIN002";
    ASSERT_TRUE(AddDrive(serial, L"--password abc123 --disk-letter P --cd-letter Q"));
    VolumeDevices devices(*drives_);
    MAP_VOLUME_OR_END(devices, 'P');
    ASSERT_TRUE(testsupport::WriteTestFile(L"P:\\kept.txt", "kept")) << ::GetLastError();
    ASSERT_TRUE(OpenWindow());
    ASSERT_EQ(driver_.Page(), kPageUnlocked);
    ASSERT_NE(LockButton(), nullptr);
    EXPECT_TRUE(LockButton()->IsVisible());
    EXPECT_TRUE(LockButton()->IsEnabled());
    EXPECT_TRUE(LockButton()->IsTabStop()) << "reachable by keyboard";
    EXPECT_EQ(driver_.Text(LockAction::kButton), GetLangText(L"ACTION_Lock_Now"));

    MessageBoxPerson person(driver_.handle());
    {
        // A program has the volume to itself: the lock is refused and nothing is reset.
        base::UniqueFileHandle holder(::CreateFileW(L"\\\\.\\P:", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(holder.valid()) << ::GetLastError();
        ASSERT_TRUE(driver_.Click(LockAction::kButton));
        ASSERT_TRUE(WaitForBoxes(person, 1));
        PumpMessages();
        const AnsweredBox box = person.Boxes()[0];
        std::wstring expected = GetLangText(L"TIPS_Alert_Lock_Drive_In_Use");
        expected.replace(expected.find(L"%1"), 2, L"P");
        EXPECT_EQ(box.text, expected);
        EXPECT_NE(box.text.find(L"P:"), std::wstring::npos);
        EXPECT_EQ(box.caption, GetLangText(L"MessageBoxPrompts"));
        EXPECT_TRUE(WaitFor([&] { return LockButton()->IsEnabled(); }, kWorkerMs));
        EXPECT_EQ(driver_.Page(), kPageUnlocked);
        EXPECT_EQ(DriveState(serial), "unlocked");
    }

    // Closed what used the drive, the person tries again.
    ASSERT_TRUE(driver_.Click(LockAction::kButton));
    ASSERT_TRUE(WaitForPage(kPageLocked));
    EXPECT_EQ(DriveState(serial), "locked");
    EXPECT_EQ(person.Count(), 1u);
    EXPECT_EQ(::GetFileAttributesW(L"P:\\kept.txt"), INVALID_FILE_ATTRIBUTES) << "locked: the volume is hidden";
    EXPECT_TRUE(DriveHasPassword(serial, L"abc123"));
    // The file written before the lock is there after an unlock: DriveLockTests unlocks through
    // the SDK (an unlock through this window here would end the program's own output under Wine).
}

// A drive this computer keeps the password of opens by itself on its locked page; locked by its
// owner with "Lock", it stays locked when it comes back, rather than opening again behind them.
TEST_F(LockWindowTest, ADriveLockedHereDoesNotOpenAgainByItself) {
    const std::wstring serial = L"VQLOCKWIN004";
    ASSERT_TRUE(AddDrive(serial, L"--password abc123 --disk-letter P --cd-letter Q"));
    VolumeDevices devices(*drives_);
    MAP_VOLUME_OR_END(devices, 'P');
    trust::StoreLocation location;
    location.path = L"Software\\VelquoraTests\\ADriveLockedHereDoesNotOpenAgainByItself";
    const auto store = std::make_shared<trust::TrustedPasswords>(location);
    ASSERT_EQ(store->ForgetAll(), static_cast<DWORD>(ERROR_SUCCESS));
    auto* window = new CMainWnd();
    window->UseTrustedPasswords(store);
    ASSERT_TRUE(driver_.Open(window));
    ASSERT_EQ(driver_.Page(), kPageUnlocked);
    PasswordField password;
    ASSERT_TRUE(password.Assign("abc123"));
    ASSERT_EQ(store->Store(driver_.window().session().selectedKey, password), static_cast<DWORD>(ERROR_SUCCESS));

    ASSERT_TRUE(driver_.Click(LockAction::kButton));
    ASSERT_TRUE(WaitForPage(kPageLocked));
    // Back after the chip reset and its settling: the page stays, and so does the lock.
    EXPECT_FALSE(WaitFor([&] { return driver_.Page() != kPageLocked || DriveState(serial) != "locked"; }, 6000));
    EXPECT_EQ(DriveState(serial), "locked");
    EXPECT_TRUE(store->IsTrusted(driver_.window().session().selectedKey)) << "the copy is kept for next time";
    driver_.Close();
    (void)store->ForgetAll();
}

// A volume the system cannot open as such (a letter without its volume device): nothing is
// reset, and the person is told that the drive could not be locked.
TEST_F(LockWindowTest, AVolumeThatCannotBeOpenedIsNotReset) {
    const std::wstring serial = L"VQLOCKWIN003";
    ASSERT_TRUE(OpenOn(serial, L"--password abc123", kPageUnlocked));
    MessageBoxPerson person(driver_.handle());
    ASSERT_TRUE(driver_.Click(LockAction::kButton));
    ASSERT_TRUE(WaitForBoxes(person, 1));
    EXPECT_EQ(person.Boxes()[0].text, GetLangText(L"TIPS_Alert_Lock_Fail"));
    EXPECT_TRUE(WaitFor([&] { return LockButton()->IsEnabled(); }, kWorkerMs));
    EXPECT_EQ(driver_.Page(), kPageUnlocked);
    EXPECT_TRUE(drives_->Attached(serial));
    EXPECT_EQ(DriveState(serial), "unlocked");
}

}  // namespace
