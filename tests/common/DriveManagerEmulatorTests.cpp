// DriveManager over the bridge emulator, loaded by name beside the test; drives are set up with
// the emulator's control tool in a state folder of the test's own.
#include "common/DriveManager.h"

#include "Emulator.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class DriveManagerEmulator : public ::testing::Test {
protected:
    // The two steps are separate because a drive that is added but not plugged is not listed. A
    // failed assertion here leaves only this helper; the calling test goes on with its next line.
    void AddPlugged(const std::wstring& serial, const std::wstring& options) {
        ASSERT_EQ(drives_.Run(L"add " + serial + L" " + options), 0);
        ASSERT_EQ(drives_.Run(L"plug " + serial), 0);
    }

    EmulatorDrives drives_{L"drive-manager-tests"};
};

// This prefix is 22 characters long, which is why the serial number is read from position 22 of a
// description.
const std::string kPrefix = "\\\\.\\JMBRIDGE\\SIMDRIVE\\";

TEST_F(DriveManagerEmulator, BindsTheLibraryBesideTheProgram) {
    DriveManager manager;
    EXPECT_TRUE(manager.bound());
    EXPECT_EQ(manager.initError, "");
}

TEST_F(DriveManagerEmulator, ListsBothUnitsOfABrandDriveWithTheirLetters) {
    AddPlugged(L"VQ0000000001", L"--disk-letter P --cd-letter Q");
    DriveManager manager;
    DriveRecordList records;
    manager.Enumerate(records);
    ASSERT_EQ(records.size(), 2u);
    // A description is the unit's path, a tab and the letters between the marks. The short tail is
    // expected for a path ending in a backslash and one character, as "\0" does and "\CD" does
    // not.
    EXPECT_EQ(records[0].description, kPrefix + "VQ0000000001\\0\t << P >>\n");
    EXPECT_EQ(records[0].letters, "P");
    EXPECT_TRUE(records[0].shortTail);
    EXPECT_EQ(records[1].description, kPrefix + "VQ0000000001\\CD\t << Q >>\n");
    EXPECT_FALSE(records[1].shortTail);
    EXPECT_EQ(records[0].description.substr(22, 12), "VQ0000000001");

    // A second pass into the same list must replace the records, not append to them.
    manager.Enumerate(records);
    EXPECT_EQ(records.size(), 2u);
}

TEST_F(DriveManagerEmulator, OnlyTheExactVendorTextCounts) {
    AddPlugged(L"VQ0000000001", L"--vendor velquora --disk-letter P --cd-letter Q");
    AddPlugged(L"VQ0000000002", L"--vendor VELQUORA2 --disk-letter R --cd-letter S");
    AddPlugged(L"VQ0000000003", L"--disk-letter T --cd-letter U");
    DriveManager manager;
    DriveRecordList records;
    manager.Enumerate(records);
    // The count covers all units the library reports, two for each of three drives, whatever their
    // vendor. Records keep the position in that full list: the first two drives take 0 to 3, so
    // the matching one has 4 and 5.
    EXPECT_EQ(manager.driveCount, 6);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].index, 4);
    EXPECT_EQ(records[1].index, 5);

    // The new text differs from the brand in case alone. The same manager must notice it, so the
    // vendor has to be read again on each enumeration.
    ASSERT_EQ(drives_.Run(L"vendor VQ0000000003 Velquora"), 0);
    manager.Enumerate(records);
    EXPECT_TRUE(records.empty());
}

TEST_F(DriveManagerEmulator, WithheldLettersStillListTheDrive) {
    AddPlugged(L"VQ0000000001", L"--disk-letter P --cd-letter Q");
    ASSERT_EQ(drives_.Run(L"letters VQ0000000001 off"), 0);
    DriveManager manager;
    DriveRecordList records;
    manager.Enumerate(records);
    ASSERT_EQ(records.size(), 2u);
    // With no letter the marks stay, with two spaces between them, so the layout of the text does
    // not change.
    EXPECT_EQ(records[0].description, kPrefix + "VQ0000000001\\0\t <<  >>\n");
    EXPECT_EQ(records[0].letters, "");
}

TEST_F(DriveManagerEmulator, NoDriveAttachedGivesAnEmptyList) {
    ASSERT_EQ(drives_.Run(L"add VQ0000000001"), 0);
    DriveManager manager;
    // The list starts with one record so that an empty result proves that enumeration cleared it.
    DriveRecordList records{DriveRecord{}};
    manager.Enumerate(records);
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(manager.driveCount, 0);
}

TEST_F(DriveManagerEmulator, ReadsTheLockStateOfEachDrive) {
    AddPlugged(L"VQ0000000001", L"--disk-letter P --cd-letter Q");
    AddPlugged(L"VQ0000000002", L"--password Secret12 --disk-letter R --cd-letter S");
    AddPlugged(L"VQ0000000003", L"--password Secret12 --locked --disk-letter T --cd-letter U");
    DriveManager manager;
    DriveRecordList records;
    manager.Enumerate(records);
    ASSERT_EQ(records.size(), 6u);
    // Each drive takes two records, so 0, 2 and 4 are the disk units of the first, second and
    // third drive.
    EXPECT_EQ(manager.GetSecurityState(records[0].index), SecurityState::NoPassword);
    EXPECT_EQ(manager.GetSecurityState(records[2].index), SecurityState::Unlocked);
    EXPECT_EQ(manager.GetSecurityState(records[4].index), SecurityState::Locked);
}

TEST_F(DriveManagerEmulator, StatusRepliesAndFailuresOfTheChip) {
    AddPlugged(L"VQ0000000001", L"--password Secret12 --locked --disk-letter P --cd-letter Q");
    DriveManager manager;
    DriveRecordList records;
    manager.Enumerate(records);
    ASSERT_FALSE(records.empty());
    // The order matters, since each command acts on the state left by the one before. The scripted
    // replies hold until "heal" brings back the drive's real state, which is locked, and the
    // failure comes last.
    const struct {
        const wchar_t* command;
        SecurityState expected;
    } cases[] = {
        {L"status-reply VQ0000000001 12 FF", SecurityState::UnrecognizedReply},
        {L"status-reply VQ0000000001 55 01", SecurityState::UnrecognizedReply},
        {L"status-reply VQ0000000001 55 00", SecurityState::NoPassword},
        {L"status-reply VQ0000000001 AA FF", SecurityState::Unlocked},
        {L"heal VQ0000000001", SecurityState::Locked},
        {L"fail VQ0000000001 AP_GetSecurityStatus 1", SecurityState::QueryFailed},
    };
    for (const auto& entry : cases) {
        ASSERT_EQ(drives_.Run(entry.command), 0);
        EXPECT_EQ(manager.GetSecurityState(records[0].index), entry.expected) << std::string(
            entry.command, entry.command + wcslen(entry.command));
    }
    // The failure was ordered for one call, which the last case used up, so this query gets the
    // real state again.
    EXPECT_EQ(manager.GetSecurityState(records[0].index), SecurityState::Locked);
}

}  // namespace
