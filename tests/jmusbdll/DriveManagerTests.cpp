// The drive manager of the suite over the emulator: what the client and the service see.

#include "EmulatorTestSupport.h"

#include "common/DriveManager.h"

namespace emutest {
namespace {

using DriveManagerOverEmulator = EmulatorTest;

// Adds two drives with two units each, of which just the first carries the brand; its disk must be
// listed before its CD, with E and F as their letters.
TEST_F(DriveManagerOverEmulator, ListsBothUnitsOfEachBrandDriveWithLettersAndIdentity) {
    ASSERT_NO_FATAL_FAILURE(AddDrive("VQ0000000001", {"--password", "pw", "--locked"}));
    ASSERT_NO_FATAL_FAILURE(AddDrive("VQ0000000002", {"--vendor", "OTHER"}));
    DriveManager manager;
    ASSERT_TRUE(manager.bound()) << manager.initError;
    DriveRecordList records;
    manager.Enumerate(records);
    // The count covers the units of both vendors, 2 drives x 2 units = 4, while the records hold
    // the 2 that pass the vendor check.
    EXPECT_EQ(manager.driveCount, 4);
    ASSERT_EQ(records.size(), 2u) << "the other vendor's drive is not listed";
    EXPECT_EQ(records[0].description, DiskPath("VQ0000000001") + "\t << E >>\n");
    EXPECT_EQ(records[1].description, CdPath("VQ0000000001") + "\t << F >>\n");
    EXPECT_EQ(records[0].letters, "E");
    // True for the disk path, which ends in \0, and false for the CD path with its longer \CD
    // ending.
    EXPECT_TRUE(records[0].shortTail);
    EXPECT_FALSE(records[1].shortTail);
    EXPECT_EQ(records[0].description.substr(22, 12), "VQ0000000001") << "the identity key";
    EXPECT_EQ(manager.GetSecurityState(records[0].index), SecurityState::Locked);
    EXPECT_EQ(manager.GetSecurityState(records[1].index), SecurityState::Locked);

    // The vector still holds two records here, so appending to it instead of replacing them would
    // give 4.
    manager.Enumerate(records);
    EXPECT_EQ(records.size(), 2u) << "enumerating twice lists the same drives";
}

TEST_F(DriveManagerOverEmulator, WithheldLettersVendorChangesAndUnplugShowInTheList) {
    ASSERT_NO_FATAL_FAILURE(AddDrive("VQ0000000001"));
    DriveManager manager;
    ASSERT_TRUE(manager.bound()) << manager.initError;
    DriveRecordList records;

    ASSERT_NO_FATAL_FAILURE(Bridgesim({"letters", "VQ0000000001", "off"}));
    manager.Enumerate(records);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].description, DiskPath("VQ0000000001") + "\t <<  >>\n");
    EXPECT_EQ(records[0].letters, "");
    EXPECT_EQ(manager.GetSecurityState(records[0].index), SecurityState::NoPassword);

    // The new name begins with the brand's name, so a mere prefix match would still list the
    // drive.
    ASSERT_NO_FATAL_FAILURE(Bridgesim({"vendor", "VQ0000000001", "VELQUORA2"}));
    manager.Enumerate(records);
    EXPECT_TRUE(records.empty());
    ASSERT_NO_FATAL_FAILURE(Bridgesim({"vendor", "VQ0000000001", "VELQUORA"}));

    ASSERT_NO_FATAL_FAILURE(Bridgesim({"status-reply", "VQ0000000001", "12", "FF"}));
    manager.Enumerate(records);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(manager.GetSecurityState(records[0].index), SecurityState::UnrecognizedReply);
    // No Enumerate follows, so the old record's index must show the new failure: the state is
    // queried at the call, not kept from the listing.
    ASSERT_NO_FATAL_FAILURE(Bridgesim({"fail", "VQ0000000001", "AP_GetSecurityStatus"}));
    EXPECT_EQ(manager.GetSecurityState(records[0].index), SecurityState::QueryFailed);

    ASSERT_NO_FATAL_FAILURE(Bridgesim({"unplug", "VQ0000000001"}));
    manager.Enumerate(records);
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(manager.driveCount, 0);
}

}  // namespace
}  // namespace emutest
