// DriveManager over a scripted SDK: every answer of the library is chosen by the test.
#include "common/DriveManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// One row of the scripted library. Tests fill it by position (path, letters, vendor, two reply
// bytes, status result), so a new field belongs at the end or those lists change meaning.
struct FakeDrive {
    std::string path;
    const char* letters;  // null: the letter entry fails
    std::string vendor;
    // Delivered at index 1 of the status reply, and the next one at index 2; index 0 is left as
    // the caller had it.
    unsigned char replyByte1 = 0;
    unsigned char replyByte2 = 0;
    int statusResult = 1;
    int lettersResult = 1;   // what the letter entry returns when it writes `letters`
    bool productKnown = true;  // false: the product entry fails and writes nothing
};

// The script and its counters are globals because the library's entries are plain functions that
// get no object to hold them. SetUp resets them for each test.
std::vector<FakeDrive> g_drives;
int g_listCalls = 0;
int g_listResultOverride = 0;  // non-zero: returned by the list entry instead of the count
int g_versionCalls = 0;
int g_letterCalls = 0;
bool g_versionBufferWasZero = false;

// Compares the whole path and returns the first match, or null for a path the script does not
// hold. The pointer is good until g_drives is changed.
const FakeDrive* FindDrive(const char* path) {
    for (const FakeDrive& drive : g_drives) {
        if (drive.path == path) {
            return &drive;
        }
    }
    return nullptr;
}

// Writes as many rows as the script has and the capacity allows. The override changes the returned
// number alone, so a test can report -3 or 300 while the table still holds one drive.
int JMUSB_API FakeGetUsbIdList(char (*paths)[64], int capacity) {
    ++g_listCalls;
    int count = 0;
    for (const FakeDrive& drive : g_drives) {
        if (count == capacity) {
            break;
        }
        // Clearing the row and copying at most 63 characters keeps every path terminated.
        std::memset(paths[count], 0, 64);
        std::strncpy(paths[count], drive.path.c_str(), 63);
        ++count;
    }
    return g_listResultOverride != 0 ? g_listResultOverride : count;
}

int JMUSB_API FakeGetSDKVer(unsigned char* version4) {
    ++g_versionCalls;
    // Looked at before the write below, so it shows the buffer as the caller passed it.
    g_versionBufferWasZero = version4[0] == 0 && version4[1] == 0 && version4[2] == 0 && version4[3] == 0;
    version4[0] = 9;
    return 1;
}

int JMUSB_API FakeGetDiskLetterEx(const char* path, char* letters26) {
    // Counted before the lookup, so calls for paths the script does not know count too.
    ++g_letterCalls;
    const FakeDrive* drive = FindDrive(path);
    if (drive == nullptr || drive->letters == nullptr) {
        return 0;
    }
    // Fills 25 bytes, padding short text with zeros, and leaves the 26th as the caller had it. The
    // result is chosen separately, so a call can write letters and still report failure.
    std::strncpy(letters26, drive->letters, 25);
    return drive->lettersResult;
}

int JMUSB_API FakeGetProductInfo(const char* path, char* product64, char*, char* vendor64, char*) {
    const FakeDrive* drive = FindDrive(path);
    if (drive == nullptr || !drive->productKnown) {
        return 0;
    }
    std::strcpy(product64, "SSD");
    std::strncpy(vendor64, drive->vendor.c_str(), 63);
    return 1;
}

int JMUSB_API FakeGetSecurityStatus(const char* path, int statusClass, unsigned char* reply32) {
    const FakeDrive* drive = FindDrive(path);
    // Answers status class 3 alone; a query for another class fails as an unknown path does.
    if (drive == nullptr || statusClass != 3) {
        return 0;
    }
    reply32[1] = drive->replyByte1;
    reply32[2] = drive->replyByte2;
    return drive->statusResult;
}

// Scripted entries for what the manager calls; a harmless address for the rest, never called.
class ScriptedSource final : public sdk::LibrarySource {
public:
    // A system library gives a real module handle, so the tests need no SDK on the machine.
    HMODULE Load() override { return ::LoadLibraryW(L"kernel32.dll"); }
    FARPROC Resolve(HMODULE, const char* name) override {
        std::string entry = name;
        if (entry == "GetUsbIdList") return reinterpret_cast<FARPROC>(&FakeGetUsbIdList);
        if (entry == "JMGetDiskLetterEx") return reinterpret_cast<FARPROC>(&FakeGetDiskLetterEx);
        if (entry == "AP_GetProductInfo") return reinterpret_cast<FARPROC>(&FakeGetProductInfo);
        if (entry == "AP_GetSecurityStatus") return reinterpret_cast<FARPROC>(&FakeGetSecurityStatus);
        // These two entries are absent here, yet the manager still binds and lists drives: a
        // library may lack them.
        if (entry == "GetSDKVer" || entry == "AP_EraseDisk") return nullptr;
        // A non-null address is enough for the check that required entries exist. Its signature
        // does not match theirs, so an entry the manager starts to call needs a fake of its own
        // above.
        return reinterpret_cast<FARPROC>(&::GetTickCount);
    }
};

class DriveManagerFakeSdk : public ::testing::Test {
protected:
    void SetUp() override {
        g_drives.clear();
        g_listCalls = 0;
        g_listResultOverride = 0;
        g_versionCalls = 0;
        g_letterCalls = 0;
        g_versionBufferWasZero = false;
    }
    ScriptedSource source;
};

const std::string kDisk = "\\\\.\\JMBRIDGE\\SIMDRIVE\\VQ0000000001\\0";
const std::string kCd = "\\\\.\\JMBRIDGE\\SIMDRIVE\\VQ0000000001\\CD";

TEST_F(DriveManagerFakeSdk, ListsOnlyDrivesWhoseVendorIsExactlyTheBrand) {
    // The near misses differ in case, by one character more and by one character less, so neither
    // a caseless nor a prefix comparison would pass.
    g_drives = {
        {kDisk, "E", "VELQUORA"},
        {"\\\\.\\JMBRIDGE\\SIMDRIVE\\VQ0000000002\\0", "F", "velquora"},
        {"\\\\.\\JMBRIDGE\\SIMDRIVE\\VQ0000000003\\0", "G", "VELQUORA2"},
        {"\\\\.\\JMBRIDGE\\SIMDRIVE\\VQ0000000004\\0", "H", "VELQUOR"},
        {kCd, "I", "VELQUORA"},
    };
    DriveManager manager(source);
    DriveRecordList records;
    manager.Enumerate(records);
    EXPECT_EQ(manager.driveCount, 5);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].index, 0);
    // The index is the place in the library's list, not in the records: the second record is the
    // fifth drive.
    EXPECT_EQ(records[1].index, 4);
    EXPECT_EQ(records[1].letters, "I");
}

TEST_F(DriveManagerFakeSdk, DescriptionAndShortTailFollowThePathAndLetters) {
    // The second drive's letter entry fails. It must still be listed, with empty letters, because
    // the vendor alone decides.
    g_drives = {{kDisk, "E", "VELQUORA"}, {kCd, nullptr, "VELQUORA"}};
    DriveManager manager(source);
    DriveRecordList records;
    manager.Enumerate(records);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].description, kDisk + "\t << E >>\n");
    EXPECT_TRUE(records[0].shortTail);
    EXPECT_EQ(records[1].description, kCd + "\t <<  >>\n");
    EXPECT_EQ(records[1].letters, "");
    EXPECT_FALSE(records[1].shortTail);
    // The drive's identity: 12 characters of the description from position 22.
    EXPECT_EQ(records[0].description.substr(22, 12), "VQ0000000001");
}

TEST_F(DriveManagerFakeSdk, ShortTailNeedsTwoCharacters) {
    // The paths have one, two and no characters. Only the second has a backslash just before its
    // last character; the other two are too short to have one there and must not be read out of
    // bounds.
    g_drives = {{"\\", "E", "VELQUORA"}, {"\\x", "F", "VELQUORA"}, {"", "G", "VELQUORA"}};
    DriveManager manager(source);
    DriveRecordList records;
    manager.Enumerate(records);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_FALSE(records[0].shortTail);
    EXPECT_TRUE(records[1].shortTail);
    EXPECT_FALSE(records[2].shortTail);
}

TEST_F(DriveManagerFakeSdk, ALongDescriptionIsCutAtItsEndKeepingThePath) {
    // 22 characters of prefix, 12 of serial, a backslash, 26 fillers and "\0" make 63, the longest
    // path a 64-byte row can hold with its terminator.
    std::string longPath = "\\\\.\\JMBRIDGE\\SIMDRIVE\\VQ0000000001\\" + std::string(26, 'p') + "\\0";
    ASSERT_EQ(longPath.size(), 63u);
    g_drives = {{longPath, "ABCDEFGHIJKLMNOPQRSTUVWXY", "VELQUORA"}};
    DriveManager manager(source);
    DriveRecordList records;
    manager.Enumerate(records);
    ASSERT_EQ(records.size(), 1u);
    // Uncut, the text would be 63 for the path, 5 for the opening mark, 25 letters and 4 for the
    // closing mark, 97 in all. At 89 it ends after the 21st letter, U, while the letters field
    // keeps all 25.
    EXPECT_EQ(records[0].description.size(), 89u);
    EXPECT_EQ(records[0].description.substr(0, 63), longPath);
    EXPECT_EQ(records[0].letters, "ABCDEFGHIJKLMNOPQRSTUVWXY");
}

TEST_F(DriveManagerFakeSdk, EnumeratingTwiceReplacesTheRecords) {
    g_drives = {{kDisk, "E", "VELQUORA"}, {kCd, "F", "VELQUORA"}};
    DriveManager manager(source);
    DriveRecordList records;
    manager.Enumerate(records);
    manager.Enumerate(records);
    EXPECT_EQ(records.size(), 2u);
    // With the script emptied, both the records and the count must fall to nothing on the next
    // pass.
    g_drives.clear();
    manager.Enumerate(records);
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(manager.driveCount, 0);
}

struct ReplyCase {
    int result;
    unsigned char byte1;
    unsigned char byte2;
    SecurityState expected;
};

// Takes the fixture's reset and source, and adds one reply per run.
class SecurityReplyTest : public DriveManagerFakeSdk, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(SecurityReplyTest, ReplyBytesGiveTheState) {
    const ReplyCase& reply = GetParam();
    g_drives = {{kDisk, "E", "VELQUORA", reply.byte1, reply.byte2, reply.result}};
    DriveManager manager(source);
    DriveRecordList records;
    // Enumeration comes first because it gives the manager the path that index 0 stands for.
    manager.Enumerate(records);
    EXPECT_EQ(manager.GetSecurityState(0), reply.expected);
}

// A result other than 1 is a failed query, even when the bytes would make sense. A second byte of
// 0x00 means no password whatever the first one is. With 0xFF the first byte decides: 0x55 is
// locked, 0xAA unlocked, and 0x12 is not recognised. A second byte of 0x01 is not recognised
// either.
INSTANTIATE_TEST_SUITE_P(
    StatusTable, SecurityReplyTest,
    ::testing::Values(ReplyCase{1, 0x55, 0xFF, SecurityState::Locked}, ReplyCase{1, 0xAA, 0xFF, SecurityState::Unlocked},
                      ReplyCase{1, 0x00, 0x00, SecurityState::NoPassword},
                      ReplyCase{1, 0x55, 0x00, SecurityState::NoPassword},
                      ReplyCase{1, 0xAA, 0x00, SecurityState::NoPassword},
                      ReplyCase{1, 0x12, 0xFF, SecurityState::UnrecognizedReply},
                      ReplyCase{1, 0x55, 0x01, SecurityState::UnrecognizedReply},
                      ReplyCase{0, 0x55, 0xFF, SecurityState::QueryFailed},
                      ReplyCase{2, 0xAA, 0xFF, SecurityState::QueryFailed}));

TEST_F(DriveManagerFakeSdk, IndexOutsideThePathTableFailsTheQuery) {
    g_drives = {{kDisk, "E", "VELQUORA", 0x55, 0xFF}};
    DriveManager manager(source);
    // The path table has 256 entries, 0 to 255, so these are the nearest indexes outside it on
    // either side. They must fail without a lookup, even though nothing was enumerated.
    EXPECT_EQ(manager.GetSecurityState(-1), SecurityState::QueryFailed);
    EXPECT_EQ(manager.GetSecurityState(256), SecurityState::QueryFailed);
}

// Stands for a machine without the library: there is no module, and no entry either.
class AbsentLibrary final : public sdk::LibrarySource {
public:
    HMODULE Load() override { return nullptr; }
    FARPROC Resolve(HMODULE, const char*) override { return nullptr; }
};

TEST(DriveManagerUnbound, AbsentLibraryLeavesAManagerThatListsNothing) {
    AbsentLibrary absent;
    DriveManager manager(absent);
    EXPECT_FALSE(manager.bound());
    // The text is compared character by character, and its length of 31 as well, so any change to
    // the wording in the manager shows up here.
    EXPECT_EQ(manager.initError, "Initalize the API entries fail!");
    EXPECT_EQ(manager.initError.size(), 31u);
    DriveRecordList records{DriveRecord{}};
    manager.Enumerate(records);
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(manager.driveCount, 0);
    // Index 0 lies within the table, so the failure comes from the missing library and not from
    // the range check.
    EXPECT_EQ(manager.GetSecurityState(0), SecurityState::QueryFailed);
}

// Every name but one resolves, so a single missing required entry has to leave the manager with no
// entries at all rather than a partly filled set.
TEST(DriveManagerUnbound, AMissingRequiredEntryUnbindsTheWholeLibrary) {
    class MissingLogin final : public sdk::LibrarySource {
    public:
        HMODULE Load() override { return ::LoadLibraryW(L"kernel32.dll"); }
        FARPROC Resolve(HMODULE, const char* name) override {
            return std::string(name) == "AP_Login" ? nullptr : reinterpret_cast<FARPROC>(&::GetTickCount);
        }
    } source;
    DriveManager manager(source);
    EXPECT_FALSE(manager.bound());
    EXPECT_EQ(manager.entries(), nullptr);
    EXPECT_EQ(manager.initError, "Initalize the API entries fail!");
}

TEST_F(DriveManagerFakeSdk, LettersLeftByAFailedLetterCallAreKeptButNotDescribed) {
    g_drives = {{kDisk, "E", "VELQUORA"}};
    // The fake still writes "E" but reports failure. The description goes by the result and shows
    // no letter, while the letters field keeps what was written.
    g_drives[0].lettersResult = 0;
    DriveManager manager(source);
    DriveRecordList records;
    manager.Enumerate(records);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].description, kDisk + "\t <<  >>\n");
    EXPECT_EQ(records[0].letters, "E");
}

TEST_F(DriveManagerFakeSdk, AFailedProductQueryLeavesTheDriveOut) {
    g_drives = {{kDisk, "E", "VELQUORA"}, {kCd, "F", "VELQUORA"}};
    // Without a product answer the vendor is unknown, so the drive is skipped. The other one keeps
    // index 1.
    g_drives[0].productKnown = false;
    DriveManager manager(source);
    DriveRecordList records;
    manager.Enumerate(records);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].index, 1);
}

TEST_F(DriveManagerFakeSdk, ANegativeDriveCountListsNothing) {
    g_drives = {{kDisk, "E", "VELQUORA"}};
    // A negative number is kept in driveCount as it came, but no path is read: the letter entry is
    // not called once, and the old record is cleared.
    g_listResultOverride = -3;
    DriveManager manager(source);
    DriveRecordList records{DriveRecord{}};
    manager.Enumerate(records);
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(manager.driveCount, -3);
    EXPECT_EQ(g_letterCalls, 0);
}

TEST_F(DriveManagerFakeSdk, ACountAboveTheTableReadsAtMostItsEntries) {
    g_drives = {{kDisk, "E", "VELQUORA"}};
    g_listResultOverride = 300;
    DriveManager manager(source);
    DriveRecordList records;
    manager.Enumerate(records);
    EXPECT_EQ(manager.driveCount, 300);
    // The reported 300 is held to the 256 rows of the table. The letter entry is called for each
    // of them, so letters are asked for before a drive can be dropped for its vendor.
    EXPECT_EQ(g_letterCalls, 256);
    EXPECT_EQ(records.size(), 1u);  // the empty entries behind the drive name no drive of the brand
}

TEST_F(DriveManagerFakeSdk, TheVersionEntryIsCalledOnceWithAZeroFilledBuffer) {
    // Adds the version entry to the scripted source and passes all other names on, so the manager
    // differs from the other tests' in this entry alone.
    class WithVersion final : public sdk::LibrarySource {
    public:
        HMODULE Load() override { return inner.Load(); }
        FARPROC Resolve(HMODULE module, const char* name) override {
            if (std::string(name) == "GetSDKVer") return reinterpret_cast<FARPROC>(&FakeGetSDKVer);
            return inner.Resolve(module, name);
        }
        ScriptedSource inner;
    } withVersion;
    DriveManager manager(withVersion);
    EXPECT_TRUE(manager.bound());
    // The call has already happened by the end of construction, before any drive is listed.
    EXPECT_EQ(g_versionCalls, 1);
    EXPECT_TRUE(g_versionBufferWasZero);
    DriveRecordList records;
    manager.Enumerate(records);
    (void)manager.GetSecurityState(0);
    EXPECT_EQ(g_versionCalls, 1) << "once per manager, not per call";
}

}  // namespace
