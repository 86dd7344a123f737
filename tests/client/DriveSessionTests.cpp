// The main window's drive session: identity keys, listing kinds, state pages and what a device
// change does, as tables.

#include "client/drives/DriveCaption.h"
#include "client/drives/DriveSession.h"
#include "client/drives/ReturnedDrive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

namespace {

// Builds a record for the tests that look at key and row. The letter and the flag are fixed
// because those tests vary nothing but the description, the text the key is cut from, and the
// index.
DriveRecord Record(int index, const std::string& description) {
    return DriveRecord{index, description, "E", true};
}

// The position counts from zero. The lead-in of a real description, two backslashes, a dot, a
// backslash, JMBRIDGE, a backslash, SIMDRIVE and a backslash, is 4 + 8 + 1 + 8 + 1 = 22
// characters, so the serial starts at index 22 and ends at index 33. Both units of one drive, with
// tails 0 and CD, therefore give the same key.
TEST(IdentityKeyTest, TwelveCharactersFromPositionTwentyTwo) {
    struct Case {
        std::string description;
        std::string key;
    };
    // The short rows pin the edges. With 22 characters the key would start exactly at the end,
    // with 21 beyond it, where std::string::substr would throw; both must give an empty key. Three
    // characters past the start give a shorter key, not a padded one. The last row passes its
    // length of 5 so that the zero byte stays in the string, and the key has to stop there, at AB.
    const Case cases[] = {
        {"\\\\.\\JMBRIDGE\\SIMDRIVE\\VQ0000000001\\0\t << E >>\n", "VQ0000000001"},
        {"\\\\.\\JMBRIDGE\\SIMDRIVE\\VQ0000000001\\CD\t <<  >>\n", "VQ0000000001"},
        {std::string(22, 'x'), ""},
        {std::string(21, 'x'), ""},
        {"", ""},
        {std::string(22, 'x') + "ABC", "ABC"},
        {std::string(22, 'x') + std::string("AB\0CD", 5), "AB"},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(IdentityKey(item.description), item.key) << item.description;
    }
}

// The limits are 0, 1 to 2, and 3 upwards. 256 is there because a count narrowed to one byte would
// wrap to 0 and report no drive.
TEST(ListingKindTest, OneDrivePresentsOneOrTwoRecords) {
    EXPECT_EQ(KindOfListing(0), ListingKind::NoDrive);
    EXPECT_EQ(KindOfListing(1), ListingKind::OneDrive);
    EXPECT_EQ(KindOfListing(2), ListingKind::OneDrive);
    EXPECT_EQ(KindOfListing(3), ListingKind::SeveralDrives);
    EXPECT_EQ(KindOfListing(256), ListingKind::SeveralDrives);
}

TEST(StatusPageTest, PageOfEachState) {
    struct Case {
        SecurityState state;
        MainPage page;
        bool statusError;
        // Three-valued: 1 for locked, 0 for open, which includes a drive without a password, and
        // -1 when the state could not be learned. Treating it as a bool would turn -1 into locked.
        int driveLocked;
    };
    const Case cases[] = {
        {SecurityState::Locked, kPageLocked, false, 1},
        {SecurityState::Unlocked, kPageUnlocked, false, 0},
        {SecurityState::NoPassword, kPageNoPassword, false, 0},
        {SecurityState::UnrecognizedReply, kPageNotice, true, -1},
        {SecurityState::QueryFailed, kPageNotice, true, -1},
    };
    for (const Case& item : cases) {
        StatusPage page = PageForState(item.state);
        EXPECT_EQ(page.page, item.page) << static_cast<int>(item.state);
        EXPECT_EQ(page.statusError, item.statusError) << static_cast<int>(item.state);
        EXPECT_EQ(page.driveLocked, item.driveLocked) << static_cast<int>(item.state);
        // The expected value is derived here instead of taking a column: capacity is shown for an
        // unlocked drive, and a drive without a password does not get it although its driveLocked
        // is 0 too.
        EXPECT_EQ(page.capacityView, item.state == SecurityState::Unlocked);
    }
}

using View = DeviceChangePlan::View;

// The plan depends on three inputs: whether records were listed before the removal, how many
// remain, and whether a reset is running. A reset makes its own drive vanish for a while, so with
// nothing left and a reset running the view stays unchanged and the remembered drive is kept for
// its return.
TEST(DeviceChangePlanTest, Removal) {
    struct Case {
        bool hadRecords;
        std::size_t count;
        bool resetBusy;
        View view;
        bool refresh;
        bool forget;
        bool enableRemove;
    };
    const Case cases[] = {
        // Nothing was listed: forget the remembered drive, unless a reset waits for it.
        {false, 0, false, View::NoDeviceTexts, false, true, true},
        {false, 0, true, View::Unchanged, false, false, true},
        // The last drive went.
        {true, 0, false, View::NoDeviceTexts, false, false, true},
        {true, 0, true, View::Unchanged, false, false, true},
        // One drive left: its page and list, not while a reset runs.
        {true, 1, false, View::DriveFound, true, false, true},
        {true, 2, false, View::DriveFound, true, false, true},
        {true, 2, true, View::DriveFound, false, false, true},
        // Several drives: the notice even during a reset, and the remove button stays as it is.
        {true, 3, false, View::SeveralDrives, false, false, false},
        {true, 4, true, View::SeveralDrives, false, false, false},
    };
    for (const Case& item : cases) {
        DeviceChangePlan plan = PlanRemoval(item.hadRecords, item.count, item.resetBusy);
        SCOPED_TRACE(testing::Message() << item.hadRecords << " " << item.count << " " << item.resetBusy);
        EXPECT_EQ(plan.view, item.view);
        EXPECT_EQ(plan.refreshDrive, item.refresh);
        EXPECT_EQ(plan.forgetRemembered, item.forget);
        EXPECT_EQ(plan.enableRemoveButton, item.enableRemove);
        // Choosing the remembered row belongs to an arrival. A removal must not ask for it,
        // whatever the inputs.
        EXPECT_FALSE(plan.selectRememberedRow);
    }
}

// An arrival differs from a removal in its empty case, which shows NotFound instead of the
// no-device texts. One or two records select the remembered row with or without a reset, while the
// refresh is held back during a reset: count 2 with a busy reset gives DriveFound, no refresh, row
// selected.
TEST(DeviceChangePlanTest, Arrival) {
    struct Case {
        std::size_t count;
        bool resetBusy;
        View view;
        bool refresh;
        bool selectRemembered;
    };
    const Case cases[] = {
        {0, false, View::NotFound, false, false},
        {0, true, View::Unchanged, false, false},
        {1, false, View::DriveFound, true, true},
        {2, false, View::DriveFound, true, true},
        // The drive of a reset comes back: the list and page stay, the remembered row is chosen.
        {2, true, View::DriveFound, false, true},
        {3, false, View::SeveralDrives, false, false},
        {3, true, View::SeveralDrives, false, false},
    };
    for (const Case& item : cases) {
        DeviceChangePlan plan = PlanArrival(item.count, item.resetBusy);
        SCOPED_TRACE(testing::Message() << item.count << " " << item.resetBusy);
        EXPECT_EQ(plan.view, item.view);
        EXPECT_EQ(plan.refreshDrive, item.refresh);
        EXPECT_EQ(plan.selectRememberedRow, item.selectRemembered);
        // These two belong to removal. An arrival that forgot the remembered drive would lose the
        // very key its return is recognised by.
        EXPECT_FALSE(plan.forgetRemembered);
        EXPECT_FALSE(plan.enableRemoveButton);
    }
}

// Recognition needs both parts: the remembered row must exist in the new listing, and the record
// there must carry the remembered key. The same key at a different row does not count.
TEST(DriveSessionTest, RememberedDriveIsRecognisedByItsKeyAtItsRow) {
    const std::string driveA = "\\\\.\\JMBRIDGE\\SIMDRIVE\\VQ000000000A\\0\t << E >>\n";
    const std::string driveB = "\\\\.\\JMBRIDGE\\SIMDRIVE\\VQ000000000B\\0\t << G >>\n";
    DriveSession session;
    // Both records carry the same key, as the two units of one drive do, so the row is what tells
    // them apart.
    session.records = {Record(0, driveA), Record(1, driveA)};
    session.selectedRow = 1;
    session.RememberSelection();
    EXPECT_EQ(session.rememberedRow, 1);
    EXPECT_STREQ(session.rememberedKey, "VQ000000000A");

    struct Case {
        DriveRecordList records;
        bool back;
    };
    // The remembered row is 1 throughout. In the second listing row 0 has changed to another
    // drive, but row 1 still has the key, so the drive is back. In the third the key stands at row
    // 0 and the answer is no.
    const Case cases[] = {
        {{Record(0, driveA), Record(1, driveA)}, true},
        {{Record(0, driveB), Record(1, driveA)}, true},
        {{Record(0, driveA), Record(1, driveB)}, false},  // another drive stands at the row
        {{Record(0, driveA)}, false},                     // the row is no position any more
        {{}, false},
    };
    for (const Case& item : cases) {
        // The session is reused on purpose: replacing the records must leave the remembered row
        // and key as they were, or later rows of the table would test something else.
        session.records = item.records;
        EXPECT_EQ(session.RememberedDriveIsBack(), item.back) << item.records.size();
    }

    session.ForgetRemembered();
    EXPECT_STREQ(session.rememberedKey, "");
    session.records = {Record(0, driveA)};
    // Row 0 exists and holds the drive remembered earlier, so the emptied key is the one thing
    // left that can make the answer false.
    session.rememberedRow = 0;
    EXPECT_FALSE(session.RememberedDriveIsBack());
}

TEST(DriveSessionTest, RememberingARowWithoutRecordGivesAnEmptyKey) {
    DriveSession session;
    // An old key is planted so that the test can tell clearing from leaving alone. If it survived,
    // the session would pair the new row with the key of an earlier drive.
    std::strcpy(session.rememberedKey, "OLDKEY");
    session.records = {Record(0, "short")};
    // Row 5 lies past the single record. The row is still taken over as it is, and the key becomes
    // empty instead of being read out of range.
    session.selectedRow = 5;
    session.RememberSelection();
    EXPECT_EQ(session.rememberedRow, 5);
    EXPECT_STREQ(session.rememberedKey, "");
}

// Descriptions as the manager writes them: the path, whose serial is the identity key.
DriveRecord Unit(int index, const std::string& serial) {
    // The serial should have 12 characters to fill the key exactly; a shorter one would let the
    // backslash and the tail run into it. The index is free and need not match the record's
    // position in the list.
    return DriveRecord{index, "\\\\.\\JMBRIDGE\\SIMDRIVE\\" + serial + "\\0\t << E >>\n", "E", true};
}

// Three numbers are in play: the clicked row, the record's position in the listing, and the
// record's own index. Here clicked row 0 holds key B, which is found at position 1, whose index is
// 7. So selectedRow becomes 1 and selectedDrive 7.
TEST(DriveSessionTest, RowClickSelectsTheDriveTheRowWasMadeFor) {
    DriveSession session;
    session.records = {Unit(4, "AAAAAAAAAAAA"), Unit(7, "BBBBBBBBBBBB")};
    ASSERT_EQ(IdentityKey(session.records[1].description), "BBBBBBBBBBBB");
    // One row for two records, so a click that used its row number directly as a position would
    // land on drive 4.
    session.rowKeys = {"BBBBBBBBBBBB"};
    EXPECT_TRUE(session.SelectRow(0));
    EXPECT_EQ(session.selectedRow, 1);
    EXPECT_EQ(session.selectedDrive, 7);
    EXPECT_FALSE(session.SelectRow(1));
    // As an unsigned value -1 is the largest there is. It has to be refused as out of range before
    // any conversion to a signed row.
    EXPECT_FALSE(session.SelectRow(static_cast<std::uintptr_t>(-1)));
    // A later listing without that drive: the row's click changes nothing.
    session.records = {Unit(0, "CCCCCCCCCCCC")};
    EXPECT_FALSE(session.SelectRow(0));
    EXPECT_EQ(session.selectedDrive, 7);
    EXPECT_EQ(session.RecordAt(-1), nullptr);
    EXPECT_EQ(session.RecordAt(1), nullptr);
    ASSERT_NE(session.RecordAt(0), nullptr);
    EXPECT_EQ(session.RecordAt(0)->index, 0);
}

// The key carries the selection from one listing to the next, since index and position both shift
// when drives come and go. FollowSelection has to run after the records are replaced; until then
// selectedDrive still refers to the former listing.
TEST(DriveSessionTest, SelectionFollowsTheDriveThroughListings) {
    DriveSession session;
    session.records = {Unit(0, "AAAAAAAAAAAA"), Unit(1, "AAAAAAAAAAAA")};
    session.FollowSelection();  // nothing selected yet: the first record
    EXPECT_EQ(session.selectedDrive, 0);
    EXPECT_EQ(session.selectedKey, "AAAAAAAAAAAA");
    // Another unit is listed ahead of the drive: its index moves, the selection with it.
    session.records = {Unit(2, "AAAAAAAAAAAA"), Unit(3, "AAAAAAAAAAAA")};
    // Index 0 is no longer listed, and both records have the key. The first of them, index 2, is
    // taken.
    session.FollowSelection();
    EXPECT_EQ(session.selectedDrive, 2);
    // The index stays 2 while the position moves from 0 to 1, so both numbers must be updated
    // separately.
    session.records = {Unit(0, "BBBBBBBBBBBB"), Unit(2, "AAAAAAAAAAAA")};
    session.FollowSelection();
    EXPECT_EQ(session.selectedDrive, 2);
    EXPECT_EQ(session.selectedRow, 1);
    // The drive is gone: the first drive listed.
    session.records = {Unit(0, "BBBBBBBBBBBB")};
    session.FollowSelection();
    EXPECT_EQ(session.selectedDrive, 0);
    EXPECT_EQ(session.selectedKey, "BBBBBBBBBBBB");
    // Nothing listed: no selection, never a stale index.
    session.records.clear();
    session.FollowSelection();
    EXPECT_EQ(session.selectedDrive, -1);
}

}  // namespace

// ---- The reset job's drive after its return -------------------------------------------------------

namespace {

// Takes the bare path and appends the rest of the description, so the same path can also stand in
// the path table. The flag is computed from the path by HasShortTail instead of being fixed.
DriveRecord UnitRecord(int index, const std::string& path) {
    return DriveRecord{index, path + "\t << E >>\n", "E", HasShortTail(path.c_str())};
}

}  // namespace

// The key decides whether a drive qualifies, the former path which one is meant. A match at the
// former path wins; otherwise a single match elsewhere is accepted, and several matches give no
// result, because a guess could hand the reset job the wrong drive. An empty key matches nothing,
// even when the former path is listed.
TEST(ReturnedDrive, FoundByKeyAndPath) {
    const std::string diskA = "\\\\.\\JMBRIDGE\\SIMDRIVE\\VQAAAAAAAAAA\\0";
    const std::string cdA = "\\\\.\\JMBRIDGE\\SIMDRIVE\\VQAAAAAAAAAA\\CD";
    const std::string diskB = "\\\\.\\JMBRIDGE\\SIMDRIVE\\VQBBBBBBBBBB\\0";
    const std::string movedA = "\\\\.\\JMBRIDGE\\SIMDRIVE\\VQAAAAAAAAAA\\1";
    const std::string otherA = "\\\\.\\JMBRIDGE\\SIMDRIVE\\VQAAAAAAAAAA\\2";
    struct Case {
        const char* name;
        std::vector<std::string> listed;
        std::string key;
        std::string former;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"same drive, same path", {diskA, cdA}, "VQAAAAAAAAAA", diskA, diskA},
        {"the unit it was, not the first of its key", {cdA, diskA}, "VQAAAAAAAAAA", diskA, diskA},
        {"another drive where it stood", {diskB}, "VQAAAAAAAAAA", diskA, std::nullopt},
        {"back under another path", {diskB, movedA}, "VQAAAAAAAAAA", diskA, movedA},
        {"two drives report the key, one where it stood", {movedA, diskA}, "VQAAAAAAAAAA", diskA, diskA},
        {"two drives report the key, neither where it stood", {movedA, otherA}, "VQAAAAAAAAAA", diskA, std::nullopt},
        {"nothing listed", {}, "VQAAAAAAAAAA", diskA, std::nullopt},
        {"no key known", {diskA}, "", diskA, std::nullopt},
    };
    for (const Case& test : cases) {
        DriveRecordList records;
        for (std::size_t i = 0; i < test.listed.size(); ++i) {
            // The record's index is its place in the listed paths, which is how the lookup gets
            // from a record to its path.
            records.push_back(UnitRecord(static_cast<int>(i), test.listed[i]));
        }
        EXPECT_EQ(FindReturnedDrive(records, test.listed, test.key, test.former), test.expected) << test.name;
    }
}

// Key and path both match here, but index 5 has no entry in a table of one path. The record must
// be passed over, not used to read beyond the table.
TEST(ReturnedDrive, RecordIndexOutsideTheTableIsSkipped) {
    const std::string disk = "\\\\.\\JMBRIDGE\\SIMDRIVE\\VQAAAAAAAAAA\\0";
    DriveRecordList records{UnitRecord(5, disk)};
    EXPECT_EQ(FindReturnedDrive(records, {disk}, "VQAAAAAAAAAA", disk), std::nullopt);
}

// For the locked, unlocked, no-password and failed-query states, the page that PageForState picks
// also fits here when no reset is unfinished. Should the two disagree, a page just shown would at
// once count as wrong.
TEST(PageFitsStateTest, APageStaysWhileItFitsTheDrive) {
    struct Case {
        int page;
        SecurityState state;
        // Set while a reset has not finished. It reverses the answer for a drive without a
        // password: the reset page stays, and the no-password page, which would otherwise fit,
        // does not.
        bool unfinished;
        bool fits;
    };
    const Case cases[] = {
        {kPageLocked, SecurityState::Locked, false, true},
        {kPageReset, SecurityState::Locked, false, true},
        {kPageUnlocked, SecurityState::Locked, false, false},
        {kPageLocked, SecurityState::Unlocked, false, false},  // opened by another program
        {kPageReset, SecurityState::Unlocked, false, false},   // its reset would erase an open drive
        {kPageUnlocked, SecurityState::Unlocked, false, true},
        {kPageChangePassword, SecurityState::Unlocked, false, true},
        {kPageRemovePassword, SecurityState::Unlocked, false, true},
        {kPageSetPassword, SecurityState::NoPassword, false, true},
        {kPageNoPassword, SecurityState::NoPassword, false, true},
        {kPageUnlocked, SecurityState::NoPassword, false, false},
        {kPageReset, SecurityState::NoPassword, true, true},
        {kPageNoPassword, SecurityState::NoPassword, true, false},
        {kPageNotice, SecurityState::QueryFailed, false, true},
        {kPageLocked, SecurityState::QueryFailed, false, false},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(PageFitsState(test.page, test.state, test.unfinished), test.fits)
            << "page " << test.page << " state " << static_cast<int>(test.state) << " unfinished " << test.unfinished;
    }
}

// The first letter is used and put in upper case, so EF and e both give (E:). Without a usable
// letter the parentheses go as well, and without a key so does the separating dot, so no empty
// brackets or trailing dot remain.
TEST(DriveCaptionTest, ThePageNamesItsDriveByLetterAndKey) {
    struct Case {
        const char* letters;
        const char* key;
        const wchar_t* withLetter;
        const wchar_t* withKey;
    };
    // In the last row the question mark is no drive letter and is dropped, whereas the key keeps
    // its length: 0x01 and 0x7F, control characters on either side of the printable ASCII range,
    // each become a question mark.
    const Case cases[] = {
        {"EF", "VQ0123456789", L"VELQUORA SSD (E:)", L"VELQUORA SSD (E:) \u00B7 VQ0123456789"},
        {"e", "VQ0123456789", L"VELQUORA SSD (E:)", L"VELQUORA SSD (E:) \u00B7 VQ0123456789"},
        {"", "VQ0123456789", L"VELQUORA SSD", L"VELQUORA SSD \u00B7 VQ0123456789"},
        {"", "", L"VELQUORA SSD", L"VELQUORA SSD"},
        {"?", "VQ\x01\x7F", L"VELQUORA SSD", L"VELQUORA SSD \u00B7 VQ??"},  // a drive's own bytes, shown safely
    };
    for (const Case& test : cases) {
        EXPECT_EQ(NameWithLetter(L"VELQUORA SSD", test.letters), test.withLetter);
        EXPECT_EQ(NameLetterAndKey(L"VELQUORA SSD", test.letters, test.key), test.withKey);
    }
}
