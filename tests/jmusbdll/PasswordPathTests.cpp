// The password entries of the library, on drives that the control tool defines in another process.

#include "EmulatorTestSupport.h"
#include "TestSupport.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace emutest {
namespace {

constexpr const char* kSerial = "VQ0000000001";
// These are values as StatusBytes builds them, reply byte 1 high and byte 2 low: the bytes 55 FF
// read as 0x55FF.
constexpr int kNoPassword = 0xAA00;
constexpr int kUnlocked = 0xAAFF;
constexpr int kLocked = 0x55FF;

class PasswordPaths : public EmulatorTest {
protected:
    int Login(const std::string& password) {
        PasswordField32 field(password);
        return sdk_->AP_Login(Path64(DiskPath(kSerial)).bytes, field.bytes);
    }
    int SetPassword(const std::string& password) {
        PasswordField32 field(password);
        return sdk_->AP_SetPwd(Path64(DiskPath(kSerial)).bytes, field.bytes);
    }
    int ChangePassword(const std::string& current, const std::string& replacement) {
        char block[jmusb::kPasswordBlockBytes] = {};
        std::strncpy(block, current.c_str(), jmusb::kPasswordBytes - 1);
        std::strncpy(block + jmusb::kPasswordBytes, replacement.c_str(), jmusb::kPasswordBytes - 1);
        return sdk_->AP_ChangePwd(Path64(DiskPath(kSerial)).bytes, block);
    }
    // Resets the chip and waits until the drive is back.
    void ResetAndWait() {
        ASSERT_EQ(sdk_->JMChipRstEx(Path64(DiskPath(kSerial)).bytes), 1);
        EXPECT_EQ(StatusBytes(DiskPath(kSerial)), -1) << "the drive is detached right after the reset";
        (void)testsupport::WaitFor([&] { return StatusBytes(DiskPath(kSerial)) != -1; }, testsupport::kWindowFollowsMs);
        ASSERT_NE(StatusBytes(DiskPath(kSerial)), -1) << "the drive did not come back";
    }
};

// Every file under a folder, with its bytes.
void ReadTree(const std::wstring& folder, std::vector<std::pair<std::wstring, std::string>>& files) {
    // The recursion ends because FolderEntries leaves out "." and "..". A file that can't be
    // opened is still listed, with empty bytes.
    for (const std::string& name : FolderEntries(folder)) {
        const std::wstring path = folder + L"\\" + std::wstring(name.begin(), name.end());
        if (FolderExists(path)) {
            ReadTree(path, files);
        } else {
            files.emplace_back(path, ReadTextFile(path));
        }
    }
}

// The emulator's state after unlocks (one wrong, one right) holds the passwords in no form a
// reader could take them from: its login log keeps digests that only a known password matches.
TEST_F(PasswordPaths, NoPasswordIsKeptInClearAnywhereInTheState) {
    const std::string right = "Hunter2zq";
    const std::string wrong = "Wrong7xq";
    ASSERT_NO_FATAL_FAILURE(AddDrive(kSerial));
    EXPECT_EQ(SetPassword(right), 1);
    // Setting a password leaves the drive unlocked; the reset locks it, so the two logins below
    // are real attempts to unlock.
    ASSERT_NO_FATAL_FAILURE(ResetAndWait());
    EXPECT_EQ(Login(wrong), 0);
    EXPECT_EQ(Login(right), 1);
    // The result follows the order of the attempts, wrong before right, and not the order in which
    // the candidates are passed.
    EXPECT_EQ(drives_->LoginsSent(std::wstring(kSerial, kSerial + std::strlen(kSerial)), {right, wrong}),
              (std::vector<std::string>{wrong, right}));

    std::vector<std::pair<std::wstring, std::string>> files;
    ReadTree(stateFolder_, files);
    // Without files the loops below would check nothing and the test would pass.
    ASSERT_FALSE(files.empty());
    for (const std::string& password : {right, wrong}) {
        // The same password as UTF-16 text, low byte first: "Hunter2zq" becomes 18 bytes, H, 0, u,
        // 0 and so on.
        std::string wide;
        for (const char c : password) {
            wide += c;
            wide += '\0';
        }
        for (const auto& [path, bytes] : files) {
            EXPECT_EQ(bytes.find(password), std::string::npos) << std::string(path.begin(), path.end());
            EXPECT_EQ(bytes.find(wide), std::string::npos) << std::string(path.begin(), path.end());
        }
    }
}

TEST_F(PasswordPaths, SetThenResetLocksAndOnlyTheRightPasswordUnlocks) {
    ASSERT_NO_FATAL_FAILURE(AddDrive(kSerial));
    EXPECT_EQ(StatusBytes(DiskPath(kSerial)), kNoPassword);

    EXPECT_EQ(SetPassword("first1"), 1);
    EXPECT_EQ(StatusBytes(DiskPath(kSerial)), kUnlocked) << "set and open until the next reset";
    EXPECT_EQ(StatusBytes(CdPath(kSerial)), kUnlocked) << "both units answer for the same chip";

    ASSERT_NO_FATAL_FAILURE(ResetAndWait());
    EXPECT_EQ(StatusBytes(DiskPath(kSerial)), kLocked);

    EXPECT_EQ(Login("wrong"), 0);
    EXPECT_EQ(Login("First1"), 0) << "passwords are case-sensitive";
    // Failed logins must leave the drive as it was, so the right password is tried on a drive
    // known to be locked.
    EXPECT_EQ(StatusBytes(DiskPath(kSerial)), kLocked);
    EXPECT_EQ(Login("first1"), 1);
    EXPECT_EQ(StatusBytes(DiskPath(kSerial)), kUnlocked);
    EXPECT_EQ(ListedState(kSerial), "attached unlocked E F") << "the other process sees the same state";
}

TEST_F(PasswordPaths, SetIsRefusedOnADriveThatHasAPassword) {
    // Without --locked the drive starts unlocked although it has a password, so the refusal is
    // tested first in that state and then again after the lock.
    ASSERT_NO_FATAL_FAILURE(AddDrive(kSerial, {"--password", "old"}));
    EXPECT_EQ(SetPassword("new"), 0);
    EXPECT_EQ(ListedState(kSerial), "attached unlocked E F");
    ASSERT_NO_FATAL_FAILURE(Bridgesim({"lock", kSerial}));
    EXPECT_EQ(SetPassword("new"), 0);
    EXPECT_EQ(Login("old"), 1) << "the old password still holds";
}

TEST_F(PasswordPaths, MalformedPasswordFieldsFail) {
    ASSERT_NO_FATAL_FAILURE(AddDrive(kSerial));
    // Built by hand, since PasswordField32 keeps its last byte zero and could not pass a field
    // without a terminator.
    char unterminated[jmusb::kPasswordBytes];
    std::memset(unterminated, 'x', sizeof unterminated);
    Path64 path(DiskPath(kSerial));
    EXPECT_EQ(sdk_->AP_SetPwd(path.bytes, unterminated), 0) << "no NUL within 32 bytes";
    EXPECT_EQ(SetPassword(""), 0) << "an empty password";
    EXPECT_EQ(sdk_->AP_SetPwd(path.bytes, nullptr), 0);
    // After three refused calls the drive must still have no password, so none of them may have
    // stored a part of its input.
    EXPECT_EQ(StatusBytes(DiskPath(kSerial)), kNoPassword);
    EXPECT_EQ(Login("anything"), 0) << "nothing to log in to";
}

TEST_F(PasswordPaths, ChangeNeedsTheCurrentPasswordAndAnUnlockedDrive) {
    ASSERT_NO_FATAL_FAILURE(AddDrive(kSerial, {"--password", "old", "--locked"}));
    // The refusals come first, and each must leave "old" in force, or the login and the valid
    // change after them would fail.
    EXPECT_EQ(ChangePassword("old", "new"), 0) << "a locked drive refuses the change";
    ASSERT_EQ(Login("old"), 1);
    EXPECT_EQ(ChangePassword("wrong", "new"), 0);
    EXPECT_EQ(ChangePassword("old", ""), 0) << "an empty new password";
    EXPECT_EQ(ChangePassword("old", "new"), 1);
    EXPECT_EQ(StatusBytes(DiskPath(kSerial)), kUnlocked) << "a change needs no reset";

    // The drive is still unlocked after the change; locking it makes the logins show which of the
    // two passwords now counts.
    ASSERT_NO_FATAL_FAILURE(Bridgesim({"lock", kSerial}));
    EXPECT_EQ(Login("old"), 0);
    EXPECT_EQ(Login("new"), 1);
}

TEST_F(PasswordPaths, SafeModeEraseRemovesThePasswordOfAnUnlockedDriveAndKeepsTheData) {
    ASSERT_NO_FATAL_FAILURE(AddDrive(kSerial, {"--password", "pw", "--locked"}));
    Path64 path(DiskPath(kSerial));
    EXPECT_EQ(sdk_->AP_EraseSecurityInfoSafeMode(path.bytes), 0) << "refused while locked";
    ASSERT_EQ(Login("pw"), 1);
    // Written after the login, because the files of a locked drive are out of reach.
    ASSERT_TRUE(WriteTestFile(DiskFolder(kSerial) + L"\\keep.txt", "data"));

    EXPECT_EQ(sdk_->AP_EraseSecurityInfoSafeMode(path.bytes), 1);
    EXPECT_EQ(StatusBytes(DiskPath(kSerial)), kNoPassword);
    EXPECT_EQ(ReadTextFile(DiskFolder(kSerial) + L"\\keep.txt"), "data");
    EXPECT_EQ(sdk_->AP_EraseSecurityInfoSafeMode(path.bytes), 0) << "nothing left to remove";

    // A reset locks a drive that has a password, so an open drive afterwards shows that the erase
    // was lasting and not just an unlock.
    ASSERT_NO_FATAL_FAILURE(ResetAndWait());
    EXPECT_EQ(StatusBytes(DiskPath(kSerial)), kNoPassword) << "stays open after a reset";
}

TEST_F(PasswordPaths, EraseRemovesThePasswordOfALockedDriveAndItsData) {
    ASSERT_NO_FATAL_FAILURE(AddDrive(kSerial, {"--password", "pw"}));
    // The file has to be written before the lock, while the disk folder can still be reached.
    ASSERT_TRUE(WriteTestFile(DiskFolder(kSerial) + L"\\secret.txt", "data"));
    ASSERT_NO_FATAL_FAILURE(Bridgesim({"lock", kSerial}));

    EXPECT_EQ(sdk_->AP_EraseSecurityInfo(Path64(DiskPath(kSerial)).bytes), 1);
    EXPECT_EQ(StatusBytes(DiskPath(kSerial)), kNoPassword);
    // Asserted first because FolderEntries also returns an empty list for a folder it can't read,
    // which would satisfy the next check for the wrong reason.
    ASSERT_TRUE(FolderExists(DiskFolder(kSerial))) << "the volume is readable again";
    EXPECT_TRUE(FolderEntries(DiskFolder(kSerial)).empty()) << "and empty";
    EXPECT_EQ(Login("pw"), 0);
}

TEST_F(PasswordPaths, UnplugLocksADriveWithAPasswordAndPlugKeepsItLocked) {
    ASSERT_NO_FATAL_FAILURE(AddDrive(kSerial, {"--password", "pw"}));
    EXPECT_EQ(StatusBytes(DiskPath(kSerial)), kUnlocked);
    // Unplugging acts like a reset here: the drive was unlocked before, and once plugged in again
    // it asks for its password.
    ASSERT_NO_FATAL_FAILURE(Bridgesim({"unplug", kSerial}));
    EXPECT_EQ(StatusBytes(DiskPath(kSerial)), -1) << "a detached drive answers nothing";
    EXPECT_EQ(Login("pw"), 0) << "not even the right password";
    ASSERT_NO_FATAL_FAILURE(Bridgesim({"plug", kSerial}));
    EXPECT_EQ(StatusBytes(DiskPath(kSerial)), kLocked);
}

TEST_F(PasswordPaths, ALockedDrivesVolumeCannotBeReadUntilUnlocked) {
    ASSERT_NO_FATAL_FAILURE(AddDrive(kSerial, {"--password", "pw"}));
    ASSERT_TRUE(WriteTestFile(DiskFolder(kSerial) + L"\\file.txt", "content"));
    ASSERT_NO_FATAL_FAILURE(Bridgesim({"lock", kSerial}));

    // The last error is preset to a marker value, so a changed value shows that the failing call
    // reported an error; which one it was is left open.
    ULARGE_INTEGER freeBytes{};
    ::SetLastError(0xDEADBEEF);
    EXPECT_FALSE(::GetDiskFreeSpaceExW((DiskFolder(kSerial) + L"\\").c_str(), &freeBytes, nullptr, nullptr));
    EXPECT_NE(::GetLastError(), 0xDEADBEEFu);
    EXPECT_EQ(ReadTextFile(DiskFolder(kSerial) + L"\\file.txt"), "");

    // An empty read could also mean a lost file; the same read after the login shows that the
    // content was kept and merely withheld.
    ASSERT_EQ(Login("pw"), 1);
    EXPECT_TRUE(::GetDiskFreeSpaceExW((DiskFolder(kSerial) + L"\\").c_str(), &freeBytes, nullptr, nullptr));
    EXPECT_EQ(ReadTextFile(DiskFolder(kSerial) + L"\\file.txt"), "content");
}

}  // namespace
}  // namespace emutest
