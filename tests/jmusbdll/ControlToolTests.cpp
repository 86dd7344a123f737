// The control tool and the library over one shared state: listing, product texts, fault
// injection and its limits, withheld letters, vendor changes, passwords from standard input and
// a console, and bad input to the tool.

#include "EmulatorTestSupport.h"

#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <optional>
#include <thread>

namespace emutest {
namespace {

using ControlTool = EmulatorTest;

// One refused command line and how the tool must answer it. In the table below, exit code 2 goes
// with arguments or a request the tool rejects, and 3 goes with a command that is well formed but
// names a drive that was never added.
struct BadInputCase {
    std::vector<std::string> arguments;
    DWORD exitCode;
    const char* message;  // part of what the tool writes to standard error
};

// Each row of the table runs as a test of its own with a fresh fixture, so no row sees drives or
// state left by another.
class BadInput : public EmulatorTest, public ::testing::WithParamInterface<BadInputCase> {};

TEST_P(BadInput, IsRefusedWithAMessageAndAnExitStatus) {
    // The rows lean on this drive: its serial makes a second add fail, its letter E is taken, and
    // having no password makes lock fail. The last argument leaves the drive detached. The wrapper
    // is needed because an ASSERT that fails inside a helper returns from the helper only, and the
    // test would go on without the drive.
    ASSERT_NO_FATAL_FAILURE(AddDrive("VQ0000000001", {"--disk-letter", "E", "--cd-letter", "F"}, false));
    ProcessResult result = RunBridgesim(GetParam().arguments);
    EXPECT_EQ(result.exitCode, GetParam().exitCode) << result.errors;
    // Only a part of the message is compared, so a row pins the reason for the refusal and not the
    // whole wording. The exit code alone could not tell a bad letter from a bad size, since both
    // give 2.
    EXPECT_NE(result.errors.find(GetParam().message), std::string::npos) << result.errors;
}

// Many rows sit just past a limit. A serial has 12 characters, so the short one and the one with
// 13 both fail. A password may have 31 bytes and the row gives 34. A delay ends at 60000, so 60001
// fails, and 2147483648 is one more than a signed 32-bit integer holds. Letters are compared
// without regard to case, so K and k clash. Rows that add VQ0000000002 use a free serial, which
// leaves the option under test as the reason for the refusal.
INSTANTIATE_TEST_SUITE_P(
    Table, BadInput,
    ::testing::Values(
        BadInputCase{{}, 2, "no command given"}, BadInputCase{{"frobnicate"}, 2, "unknown command 'frobnicate'"},
        BadInputCase{{"add"}, 2, "add needs a serial"},
        BadInputCase{{"add", "VQ01"}, 2, "invalid serial 'VQ01'"},
        BadInputCase{{"add", "VQ00000000001"}, 2, "invalid serial"},
        BadInputCase{{"add", "VQ0000000001"}, 2, "exists already"},
        BadInputCase{{"add", "VQ0000000002", "--disk-letter", "E"}, 2, "belongs to another drive"},
        BadInputCase{{"add", "VQ0000000002", "--disk-letter", "C"}, 2, "invalid disk letter 'C'"},
        BadInputCase{{"add", "VQ0000000002", "--cd-letter", "GH"}, 2, "invalid CD letter"},
        BadInputCase{{"add", "VQ0000000002", "--disk-letter", "K", "--cd-letter", "k"}, 2, "different letters"},
        BadInputCase{{"add", "VQ0000000002", "--size-mb", "ten"}, 2, "invalid size 'ten'"},
        BadInputCase{{"add", "VQ0000000002", "--size-mb"}, 2, "--size-mb needs a value"},
        BadInputCase{{"add", "VQ0000000002", "--locked"}, 2, "--locked needs --password"},
        BadInputCase{{"add", "VQ0000000002", "--password", "0123456789012345678901234567890123"}, 2,
                     "invalid password"},
        BadInputCase{{"add", "VQ0000000002", "--colour", "red"}, 2, "unknown option '--colour'"},
        BadInputCase{{"add", "VQ0000000002", "--password", "pw", "--password-stdin"}, 2, "the password is given twice"},
        BadInputCase{{"add", "VQ0000000002", "--password-stdin", "--locked", "--size-mb", "0"}, 2, "invalid size"},
        BadInputCase{{"delay", "VQ0000000001", "AP_Login", "60001"}, 2, "invalid milliseconds '60001': 0 to 60000"},
        BadInputCase{{"delay", "VQ0000000001", "AP_Login", "2147483648"}, 2, "invalid milliseconds"},
        BadInputCase{{"delay", "VQ0000000001", "AP_Login", "-1"}, 2, "invalid milliseconds '-1'"},
        BadInputCase{{"plug"}, 2, "wrong number of arguments"},
        BadInputCase{{"plug", "VQ0000000009"}, 3, "unknown drive VQ0000000009"},
        BadInputCase{{"unplug", "VQ0000000009"}, 3, "unknown drive"},
        BadInputCase{{"remove", "VQ0000000009"}, 3, "unknown drive"},
        BadInputCase{{"heal", "VQ0000000009"}, 3, "unknown drive"},
        BadInputCase{{"lock", "VQ0000000001"}, 2, "has no password"},
        BadInputCase{{"fail", "VQ0000000001", "AP_Logout"}, 2, "unknown entry 'AP_Logout'"},
        BadInputCase{{"fail", "VQ0000000001", "AP_Login", "0"}, 2, "invalid count '0'"},
        BadInputCase{{"fail", "VQ0000000009", "AP_Login"}, 3, "unknown drive"},
        BadInputCase{{"status-reply", "VQ0000000001", "AA"}, 2, "two bytes or 'off'"},
        BadInputCase{{"status-reply", "VQ0000000001", "AA", "1FF"}, 2, "invalid reply byte '1FF'"},
        BadInputCase{{"letters", "VQ0000000001", "maybe"}, 2, "'on' or 'off'"},
        BadInputCase{{"vendor", "VQ0000000001"}, 2, "wrong number of arguments"},
        BadInputCase{{"list", "extra"}, 2, "wrong number of arguments"},
        BadInputCase{{"show", "VQ0000000009"}, 3, "unknown drive"}));

// The serials are added out of numeric order on purpose: sorted output would put VQ0000000001
// first and fail. The same order must show both in the tool's listing and in the library's path
// table.
TEST_F(ControlTool, ListsDrivesInTheOrderTheyWereAddedWithUnitsDiskFirst) {
    ASSERT_NO_FATAL_FAILURE(AddDrive("VQ0000000002", {"--password", "pw", "--locked"}));
    ASSERT_NO_FATAL_FAILURE(AddDrive("VQ0000000001", {}, false));
    ASSERT_NO_FATAL_FAILURE(AddDrive("VQ0000000003"));

    ProcessResult list = RunBridgesim({"list"});
    EXPECT_EQ(list.exitCode, 0u);
    EXPECT_EQ(list.output,
              "VQ0000000002 attached locked E F\n"
              "VQ0000000001 detached no-password G H\n"
              "VQ0000000003 attached no-password I J\n");

    // The table is filled with a nonzero byte first, so that bytes the library does not write stay
    // visible to the check for zeros below.
    char paths[jmusb::kPathTableEntries][jmusb::kPathBytes];
    std::memset(paths, 0x7F, sizeof paths);
    // Two attached drives with a disk and a CD unit each give 2 x 2 = 4 paths. The detached drive
    // adds none.
    ASSERT_EQ(sdk_->GetUsbIdList(paths, jmusb::kPathTableEntries), 4);
    EXPECT_STREQ(paths[0], DiskPath("VQ0000000002").c_str());
    EXPECT_STREQ(paths[1], CdPath("VQ0000000002").c_str());
    EXPECT_STREQ(paths[2], DiskPath("VQ0000000003").c_str());
    EXPECT_STREQ(paths[3], CdPath("VQ0000000003").c_str());
    // This byte held 0x7F before the call and lies beyond the path text, so a zero here shows that
    // the rest of the entry was cleared and not just terminated.
    EXPECT_EQ(paths[0][63], 0) << "entries are zero-filled";
    // The capacity counts paths, not drives. With room for 3 the second drive is cut after its
    // disk path, and the return value is the number written, not the number available.
    EXPECT_EQ(sdk_->GetUsbIdList(paths, 3), 3) << "never more than the capacity";
    EXPECT_EQ(sdk_->GetUsbIdList(paths, 0), 0);

    // The drive is still attached when it is removed. Its two paths leave the table and the third
    // drive's paths move up to index 0, so a caller must not keep an index across listings.
    ASSERT_NO_FATAL_FAILURE(Bridgesim({"remove", "VQ0000000002"}));
    EXPECT_EQ(sdk_->GetUsbIdList(paths, jmusb::kPathTableEntries), 2);
    EXPECT_STREQ(paths[0], DiskPath("VQ0000000003").c_str());
    EXPECT_FALSE(FolderExists(DriveFolder("VQ0000000002"))) << "remove deletes the volumes";
}

TEST_F(ControlTool, ProductTextsLettersAndVersion) {
    // The disk letter is given in lower case and the CD letter in upper case. The library reports
    // K and L, so letters come back in upper case whichever way they were typed.
    ASSERT_NO_FATAL_FAILURE(AddDrive("VQ0000000005", {"--disk-letter", "k", "--cd-letter", "L", "--size-mb", "64"}));
    EXPECT_NE(RunBridgesim({"show", "VQ0000000005"}).output.find("size-mb: 64\n"), std::string::npos);
    char product[64] = {}, serial[64] = {}, vendor[64] = {}, revision[42] = {};
    Path64 disk(DiskPath("VQ0000000005"));
    ASSERT_EQ(sdk_->AP_GetProductInfo(disk.bytes, product, serial, vendor, revision), 1);
    EXPECT_STREQ(product, "VELQUORA SSD");
    EXPECT_STREQ(serial, "VQ0000000005");
    EXPECT_STREQ(vendor, "VELQUORA");
    // The revision only has to be some text, so its wording can change without breaking this test.
    EXPECT_NE(revision[0], 0);

    char letters[jmusb::kLettersBytes] = {};
    // A unit path yields the letter of that unit alone: the disk path gives K and the CD path
    // gives L, not both at once.
    ASSERT_EQ(sdk_->JMGetDiskLetterEx(disk.bytes, letters), 1);
    EXPECT_STREQ(letters, "K");
    // The temporary path object lives until the end of the full expression, so its buffer stays
    // valid for the whole call. A pointer to it kept for a later line would dangle.
    ASSERT_EQ(sdk_->JMGetDiskLetterEx(Path64(CdPath("VQ0000000005")).bytes, letters), 1);
    EXPECT_STREQ(letters, "L");

    unsigned char version[4] = {};
    EXPECT_EQ(sdk_->GetSDKVer(version), 1);
    EXPECT_NE(version[0] | version[1] | version[2] | version[3], 0);
}

TEST_F(ControlTool, UnknownDetachedAndMalformedPathsGetZero) {
    ASSERT_NO_FATAL_FAILURE(AddDrive("VQ0000000006", {}, false));
    // The buffers are cleared once, before the loop, so the checks after it cover the calls for
    // all three paths together.
    char product[64] = {}, serial[64] = {}, vendor[64] = {}, revision[42] = {};
    char letters[jmusb::kLettersBytes] = {};
    // Three ways to miss: a drive that exists but is detached, a serial that was never added, and
    // a path with a good prefix and serial whose last part names no unit. A caller gets the same
    // zero for each and cannot tell them apart.
    for (const std::string& path : {DiskPath("VQ0000000006"), DiskPath("VQ0000000007"),
                                    std::string("\\\\.\\JMBRIDGE\\SIMDRIVE\\VQ0000000006\\X")}) {
        Path64 path64(path);
        EXPECT_EQ(sdk_->AP_GetProductInfo(path64.bytes, product, serial, vendor, revision), 0) << path;
        EXPECT_EQ(sdk_->JMGetDiskLetterEx(path64.bytes, letters), 0) << path;
        // The helper turns a failed status call into -1, which no pair of reply bytes can give,
        // since those lie between 0 and 0xFFFF.
        EXPECT_EQ(StatusBytes(path), -1) << path;
    }
    EXPECT_EQ(vendor[0], 0) << "nothing written on failure";
    EXPECT_EQ(letters[0], 0);
}

// The drive is attached and the path is valid, so the zeros below come from the entries themselves
// and not from a drive that could not be found.
TEST_F(ControlTool, EntriesTheSuiteNeverCallsAreNotSupported) {
    ASSERT_NO_FATAL_FAILURE(AddDrive("VQ0000000006"));
    Path64 path(DiskPath("VQ0000000006"));
    char buffer[256] = {};
    unsigned long long size = 0;
    EXPECT_EQ(sdk_->GetDriveList(buffer, sizeof buffer), 0);
    EXPECT_EQ(sdk_->JMChipRst(path.bytes), 0);
    EXPECT_EQ(sdk_->JMGetUsbId(path.bytes, buffer), 0);
    EXPECT_EQ(sdk_->AP_CreateHandle(path.bytes), 0);
    EXPECT_EQ(sdk_->AP_GetDiskSize(path.bytes, &size), 0);
    EXPECT_EQ(sdk_->AP_EraseDisk(path.bytes), 0);
    EXPECT_EQ(sdk_->AP_CheckArea(path.bytes, 0), 0);
    EXPECT_EQ(sdk_->AP_FingerPrintPowerControl(path.bytes, 1), 0);
}

TEST_F(ControlTool, AnInjectedFailureHitsTheNextCallsOfThatEntryOnThatDriveOnly) {
    // Both drives start locked and have the same password, so a correct login would succeed on
    // either of them. A zero from the first one can then only come from the injected failure.
    ASSERT_NO_FATAL_FAILURE(AddDrive("VQ0000000001", {"--password", "pw", "--locked"}));
    ASSERT_NO_FATAL_FAILURE(AddDrive("VQ0000000002", {"--password", "pw", "--locked"}));
    // The count is the number of calls that will fail. Each failing login uses one up: 2 becomes 1
    // after the first, the second uses the last, and the third login reaches the drive.
    ASSERT_NO_FATAL_FAILURE(Bridgesim({"fail", "VQ0000000001", "AP_Login", "2"}));
    Path64 first(DiskPath("VQ0000000001"));
    PasswordField32 password("pw");
    EXPECT_EQ(sdk_->AP_Login(first.bytes, password.bytes), 0);
    EXPECT_NE(RunBridgesim({"show", "VQ0000000001"}).output.find("fail: AP_Login 1\n"), std::string::npos)
        << "the use is counted in the shared state";
    // The high byte of the status tells the lock and the low byte the password: 0x55FF is locked
    // with a password, 0xAAFF is open with a password, and 0xAA00 is a drive without one. Reading
    // the status here must not use up the remaining login failure.
    EXPECT_EQ(StatusBytes(DiskPath("VQ0000000001")), 0x55FF) << "other entries are not affected";
    // This login falls between the two failures of the first drive. It must succeed, and it must
    // leave the first drive's count at 1, which the next line checks.
    EXPECT_EQ(sdk_->AP_Login(Path64(DiskPath("VQ0000000002")).bytes, password.bytes), 1) << "other drives neither";
    EXPECT_EQ(sdk_->AP_Login(first.bytes, password.bytes), 0);
    EXPECT_EQ(sdk_->AP_Login(first.bytes, password.bytes), 1) << "two failures, then the chip answers";

    // Five failures are set and only one is used, so four are pending when heal runs. The status
    // answering right after it shows that heal drops what is left instead of waiting for it to run
    // out.
    ASSERT_NO_FATAL_FAILURE(Bridgesim({"fail", "VQ0000000001", "AP_GetSecurityStatus", "5"}));
    EXPECT_EQ(StatusBytes(DiskPath("VQ0000000001")), -1);
    ASSERT_NO_FATAL_FAILURE(Bridgesim({"heal", "VQ0000000001"}));
    // The drive reads as open because the third login above unlocked it. Heal removes the injected
    // faults and does not touch the lock.
    EXPECT_EQ(StatusBytes(DiskPath("VQ0000000001")), 0xAAFF);

    // Without a count one call fails. The listing takes no drive path, so a failure set on one
    // drive does not fail the call: it leaves out that drive's two paths, and 4 becomes 2 for a
    // single listing.
    ASSERT_NO_FATAL_FAILURE(Bridgesim({"fail", "VQ0000000002", "GetUsbIdList"}));
    char paths[jmusb::kPathTableEntries][jmusb::kPathBytes] = {};
    EXPECT_EQ(sdk_->GetUsbIdList(paths, jmusb::kPathTableEntries), 2) << "the drive misses one listing";
    EXPECT_STREQ(paths[0], DiskPath("VQ0000000001").c_str());
    EXPECT_EQ(sdk_->GetUsbIdList(paths, jmusb::kPathTableEntries), 4);
}

TEST_F(ControlTool, StatusReplyOverrideAndHeal) {
    ASSERT_NO_FATAL_FAILURE(AddDrive("VQ0000000001"));
    // The two bytes as typed on the command line, and the value the status helper builds from
    // them, with the first byte in the upper half.
    struct Reply {
        const char* byte1;
        const char* byte2;
        int expected;
    };
    // Bytes are hexadecimal, with or without 0x and in either case. The first is shifted up by 8
    // bits, so 12 and FF read as 0x12FF. That pair matches no real state of a drive, which shows
    // the override is passed on unchecked.
    for (Reply reply : {Reply{"12", "FF", 0x12FF}, Reply{"0x55", "0xff", 0x55FF}, Reply{"aa", "01", 0xAA01}}) {
        ASSERT_NO_FATAL_FAILURE(Bridgesim({"status-reply", "VQ0000000001", reply.byte1, reply.byte2}));
        EXPECT_EQ(StatusBytes(DiskPath("VQ0000000001")), reply.expected);
    }
    ASSERT_NO_FATAL_FAILURE(Bridgesim({"status-reply", "VQ0000000001", "off"}));
    // Turning the override off brings back the drive's true status: open and without a password.
    // The override never changed the drive itself.
    EXPECT_EQ(StatusBytes(DiskPath("VQ0000000001")), 0xAA00);
    // The override is set again so that heal has something to clear. It imitates a locked drive
    // with a password, which cannot be mistaken for the true 0xAA00.
    ASSERT_NO_FATAL_FAILURE(Bridgesim({"status-reply", "VQ0000000001", "55", "FF"}));
    ASSERT_NO_FATAL_FAILURE(Bridgesim({"heal", "VQ0000000001"}));
    EXPECT_EQ(StatusBytes(DiskPath("VQ0000000001")), 0xAA00);
    // The drive is attached and healed, so the zero here is due to the class argument 2 and to
    // nothing else.
    unsigned char reply[jmusb::kStatusReplyBytes] = {};
    EXPECT_EQ(sdk_->AP_GetSecurityStatus(Path64(DiskPath("VQ0000000001")).bytes, 2, reply), 0) << "class 3 only";
}

TEST_F(ControlTool, LettersCanBeWithheldAndReportedAgain) {
    ASSERT_NO_FATAL_FAILURE(AddDrive("VQ0000000001"));
    Path64 disk(DiskPath("VQ0000000001"));
    char letters[jmusb::kLettersBytes] = {};
    ASSERT_NO_FATAL_FAILURE(Bridgesim({"letters", "VQ0000000001", "off"}));
    // A withheld letter makes the call fail. It is not a success with an empty text, so a caller
    // has to check the return value, and the buffer stays as it was.
    EXPECT_EQ(sdk_->JMGetDiskLetterEx(disk.bytes, letters), 0);
    EXPECT_EQ(letters[0], 0);
    ASSERT_NO_FATAL_FAILURE(Bridgesim({"letters", "VQ0000000001", "on"}));
    EXPECT_EQ(sdk_->JMGetDiskLetterEx(disk.bytes, letters), 1);
    EXPECT_STREQ(letters, "E");
    // The letters are withheld once more before heal. Without this step heal would have nothing to
    // undo and the last check would pass in any case.
    ASSERT_NO_FATAL_FAILURE(Bridgesim({"letters", "VQ0000000001", "off"}));
    ASSERT_NO_FATAL_FAILURE(Bridgesim({"heal", "VQ0000000001"}));
    EXPECT_EQ(sdk_->JMGetDiskLetterEx(disk.bytes, letters), 1) << "heal reports the letters again";
}

// The vendor text is kept as typed, including its case, and a change made by the tool shows in the
// very next library call without loading the library again. The lower and upper case forms are
// both tried because a client that compares the text exactly would see two different vendors.
TEST_F(ControlTool, VendorTextCanBeChanged) {
    ASSERT_NO_FATAL_FAILURE(AddDrive("VQ0000000001", {"--vendor", "ACME"}));
    char product[64] = {}, serial[64] = {}, vendor[64] = {}, revision[42] = {};
    Path64 disk(DiskPath("VQ0000000001"));
    ASSERT_EQ(sdk_->AP_GetProductInfo(disk.bytes, product, serial, vendor, revision), 1);
    EXPECT_STREQ(vendor, "ACME");
    ASSERT_NO_FATAL_FAILURE(Bridgesim({"vendor", "VQ0000000001", "velquora"}));
    ASSERT_EQ(sdk_->AP_GetProductInfo(disk.bytes, product, serial, vendor, revision), 1);
    EXPECT_STREQ(vendor, "velquora");
    ASSERT_NO_FATAL_FAILURE(Bridgesim({"vendor", "VQ0000000001", "VELQUORA"}));
    ASSERT_EQ(sdk_->AP_GetProductInfo(disk.bytes, product, serial, vendor, revision), 1);
    EXPECT_STREQ(vendor, "VELQUORA");
}

TEST_F(ControlTool, StateDirNamesTheFolderTheTestChose) {
    // The whole output is compared, so the tool must print the folder and one line end and nothing
    // else.
    ProcessResult result = RunBridgesim({"state-dir"});
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_EQ(result.output, Narrow(stateFolder_) + "\n");
}

// An empty list is a success, not an error. The notice goes to standard error and standard output
// stays empty, so a reader that parses one drive per line finds no lines instead of a false entry.
TEST_F(ControlTool, ListOfNoDrivesSaysSo) {
    ProcessResult result = RunBridgesim({"list"});
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors, "no drives\n");
}

// A slow chip: every call of the entry answers late, until the delay is ended or healed.
TEST_F(ControlTool, DelayedEntryAnswersLateOnThatDriveOnly) {
    ASSERT_NO_FATAL_FAILURE(AddDrive("VQ0000000001", {"--password", "pw", "--locked"}));
    ASSERT_NO_FATAL_FAILURE(AddDrive("VQ0000000002", {"--password", "pw", "--locked"}));
    ASSERT_NO_FATAL_FAILURE(Bridgesim({"delay", "VQ0000000001", "AP_Login", "800"}));
    EXPECT_NE(RunBridgesim({"show", "VQ0000000001"}).output.find("delay: AP_Login 800 ms\n"), std::string::npos);
    PasswordField32 password("pw");
    // Times one login and returns its result with the milliseconds it took. Both parts are needed,
    // because a delay must slow the call without changing its answer.
    auto timedLogin = [&](const std::string& serial) {
        const ULONGLONG start = ::GetTickCount64();
        int result = sdk_->AP_Login(Path64(DiskPath(serial)).bytes, password.bytes);
        return std::make_pair(result, ::GetTickCount64() - start);
    };
    // The delayed login still succeeds, which sets a delay apart from an injected failure. It also
    // goes on for later calls, as a delay has no count that runs out.
    auto [slowResult, slowMs] = timedLogin("VQ0000000001");
    EXPECT_EQ(slowResult, 1);
    EXPECT_GE(slowMs, 800u);
    // Other drives answer at once; so does the same drive after heal (a lower bound only).
    EXPECT_EQ(timedLogin("VQ0000000002").first, 1);
    // Zero is accepted and means no delay at all: the line disappears from what show prints
    // instead of reading 0 ms.
    ASSERT_NO_FATAL_FAILURE(Bridgesim({"delay", "VQ0000000001", "AP_Login", "0"}));
    EXPECT_EQ(RunBridgesim({"show", "VQ0000000001"}).output.find("delay:"), std::string::npos);
    // The longest delay the tool takes is a minute (set and ended here, never waited for).
    ASSERT_NO_FATAL_FAILURE(Bridgesim({"delay", "VQ0000000001", "AP_Login", "60000"}));
    EXPECT_NE(RunBridgesim({"show", "VQ0000000001"}).output.find("delay: AP_Login 60000 ms\n"), std::string::npos);
    ASSERT_NO_FATAL_FAILURE(Bridgesim({"heal", "VQ0000000001"}));

    struct Bad {
        std::vector<std::string> arguments;
        DWORD exitCode;
        const char* message;
    };
    // These rows cover the refusals of delay and verify that need no password input. A missing
    // argument and an extra one give the same message, and an unknown drive gives 3 where the
    // other rows give 2.
    const Bad bad[] = {
        {{"delay", "VQ0000000001", "AP_Logout", "10"}, 2, "unknown entry 'AP_Logout'"},
        {{"delay", "VQ0000000001", "AP_Login", "-5"}, 2, "invalid milliseconds"},
        {{"delay", "VQ0000000001", "AP_Login"}, 2, "wrong number of arguments"},
        {{"delay", "VQ0000000009", "AP_Login", "10"}, 3, "unknown drive"},
        {{"verify", "VQ0000000009", "pw"}, 3, "unknown drive"},
        {{"verify", "VQ0000000001", "pw", "pw"}, 2, "wrong number of arguments"},
    };
    for (const Bad& item : bad) {
        ProcessResult result = RunBridgesim(item.arguments);
        EXPECT_EQ(result.exitCode, item.exitCode) << result.errors;
        EXPECT_NE(result.errors.find(item.message), std::string::npos) << result.errors;
    }
}

// A state file written by hand (by whoever can write the folder) with delays of 2^31 - 1 and 2^31
// ms: the library reads them as none, so neither the watcher's status query nor a login waits.
// The calls run on a thread of their own with a bound, so a library that slept would fail the
// test instead of hanging it.
TEST_F(ControlTool, AStoredDelayBeyondTheCapHoldsNoCall) {
    // The drive has to be locked, so that the login made by the thread below does real work and
    // the status read before it has a known value.
    ASSERT_NO_FATAL_FAILURE(AddDrive("VQ0000000001", {"--password", "pw", "--locked"}));
    const std::wstring stateFile = stateFolder_ + L"\\state.txt";
    std::string text = ReadTextFile(stateFile);
    // With one drive in the file, the first line that reads end closes that drive's block. The
    // search includes both line breaks, so a longer word with these letters in it does not match.
    const std::size_t blockEnd = text.find("\nend\n");
    ASSERT_NE(blockEnd, std::string::npos) << text;
    // The position found is that of the line break, so adding 1 points at the e of end. The new
    // lines go in there, and each brings its own line break, which keeps end on a line of its own.
    // The first value is the largest a signed 32-bit integer holds and the second is one more. The
    // 300 ms delay is the control: it must survive, which shows that the edited lines were read.
    text.insert(blockEnd + 1, "delay AP_GetSecurityStatus 2147483647\ndelay AP_Login 2147483648\n"
                              "delay AP_GetProductInfo 300\n");
    ASSERT_TRUE(WriteTestFile(stateFile, text));

    // The values start at -2, which neither call can produce: a failed status gives -1 and the
    // entries answer 0 or 1. An untouched field can therefore not pass for a result.
    struct Outcome {
        int status = -2;
        int login = -2;
        ULONGLONG milliseconds = 0;
    };
    // The promise is shared because the thread is detached and may outlive this test. Its captures
    // are copies, so it can still set the value after the locals here are gone. A promise held on
    // the stack would be destroyed under it.
    auto outcome = std::make_shared<std::promise<Outcome>>();
    std::future<Outcome> answered = outcome->get_future();
    std::thread([sdk = sdk_, outcome, path = DiskPath("VQ0000000001")] {
        Outcome result;
        const ULONGLONG start = ::GetTickCount64();
        unsigned char reply[jmusb::kStatusReplyBytes] = {};
        // The shift binds tighter than the OR, and the conditional applies last. With 0x55 in the
        // second byte of the reply and 0xFF in the third, the result is 0x55FF. The first byte is
        // not used.
        result.status = sdk->AP_GetSecurityStatus(Path64(path).bytes, jmusb::kSecurityStatusClass, reply) == 1
                            ? reply[1] << 8 | reply[2]
                            : -1;
        // The login has to follow the status query. The other way round the drive would be open
        // already and the status would read 0xAAFF.
        result.login = sdk->AP_Login(Path64(path).bytes, PasswordField32("pw").bytes);
        result.milliseconds = ::GetTickCount64() - start;
        outcome->set_value(result);
    }).detach();  // left behind only when the bound below fails the test
    // The wait must end the test when it times out, since the get below would block for as long as
    // the thread does.
    ASSERT_EQ(answered.wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "a call waited for a stored delay of about 25 days";
    const Outcome result = answered.get();
    EXPECT_EQ(result.status, 0x55FF);
    EXPECT_EQ(result.login, 1);
    EXPECT_LT(result.milliseconds, 30000u);
    // The file stays trusted: the drive is there, and so is the delay within the cap.
    const std::string shown = RunBridgesim({"show", "VQ0000000001"}).output;
    // The login made through the library was stored in the edited file, because the tool, a
    // separate process, now reports the drive as unlocked.
    EXPECT_NE(shown.find("state: unlocked\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("delay: AP_GetProductInfo 300 ms\n"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("delay: AP_GetSecurityStatus"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("delay: AP_Login"), std::string::npos) << shown;
}

// A password read from standard input (one line, its CR LF removed) does what the same password
// given as an argument does: the drive opens with it and refuses any other.
TEST_F(ControlTool, APasswordFromStandardInputWorksLikeTheArgument) {
    // 31 bytes is the longest password accepted. The same text with one more k is used further
    // down as the shortest one that is too long.
    const std::string longest(31, 'k');
    struct Case {
        const char* serial;
        std::vector<std::string> options;
        std::string input;
        std::string password;  // what the drive then opens with
    };
    // The line may end in CR LF, in LF alone or with the end of the input, and all three give the
    // same password. Later lines are ignored, so first is used and second is not. Only the line
    // end is removed: the blank at the end of the last row belongs to the password. A password
    // argument of - means the same as --password-stdin.
    const Case cases[] = {
        {"VQ0000000011", {"--password-stdin", "--locked"}, "pw\r\n", "pw"},
        {"VQ0000000012", {"--password-stdin", "--locked"}, "pw\n", "pw"},
        {"VQ0000000013", {"--locked", "--password", "-"}, "secret", "secret"},  // no line end at all
        {"VQ0000000014", {"--password-stdin", "--locked"}, "first\r\nsecond\r\n", "first"},
        {"VQ0000000015", {"--password-stdin", "--locked"}, longest + "\r\n", longest},
        {"VQ0000000016", {"--password-stdin", "--locked"}, "with blank \n", "with blank "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serial);
        std::vector<std::string> arguments{"add", c.serial};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        ProcessResult added = RunBridgesim(arguments, c.input);
        ASSERT_EQ(added.exitCode, 0u) << added.errors;
        // Standard error must be empty as well, so a prompt written there would be noticed by a
        // script that captures it.
        EXPECT_EQ(added.errors, "") << "no prompt when the input is no console";
        EXPECT_EQ(added.output.find(c.password), std::string::npos) << "the password is never echoed";
        // Adding a drive with the tool leaves it detached, and a detached drive answers no login,
        // so it has to be plugged in first.
        ASSERT_NO_FATAL_FAILURE(Bridgesim({"plug", c.serial}));
        const Path64 path(DiskPath(c.serial));
        // Three near misses: a fixed longer text, the password without its first character and the
        // password without its last. For pw these are pw2, w and p. For the row that ends in a
        // blank, the last one shows that the blank counts. For the 31 byte row both cuts give 30
        // bytes, so a comparison that ignored the last byte would be caught.
        for (const std::string& other :
             {std::string("pw2"), c.password.substr(1), c.password.substr(0, c.password.size() - 1)}) {
            EXPECT_EQ(sdk_->AP_Login(path.bytes, PasswordField32(other).bytes), 0) << other;
        }
        // This is read after the refused logins and before the right one, so it shows that wrong
        // passwords leave the drive locked.
        EXPECT_EQ(StatusBytes(DiskPath(c.serial)), 0x55FF);
        EXPECT_EQ(sdk_->AP_Login(path.bytes, PasswordField32(c.password).bytes), 1);
        EXPECT_EQ(StatusBytes(DiskPath(c.serial)), 0xAAFF);
        // verify takes it the same ways.
        const std::string form = &c - cases < 3 ? "--password-stdin" : "-";
        ProcessResult same = RunBridgesim({"verify", c.serial, form}, c.password + "\r\n");
        EXPECT_EQ(same.exitCode, 0u) << form << ": " << same.errors;
        EXPECT_EQ(same.output, "match\n") << form;
        ProcessResult other = RunBridgesim({"verify", c.serial, form}, "pw2\n");
        // Exit code 4 is kept for a password that does not match. A caller can tell it from 2 for
        // bad arguments and 3 for an unknown drive.
        EXPECT_EQ(other.exitCode, 4u) << form << ": " << other.errors;
        EXPECT_EQ(other.output, "no match\n") << form;
    }

    struct Bad {
        std::vector<std::string> arguments;
        std::string input;
        const char* message;
    };
    // No input, an empty line and 32 bytes all break the limit of 1 to 31. The text with a NUL is
    // built with an explicit length of 4, because a string made from the literal alone would end
    // at the NUL and hold just p. The verify rows use a drive that the loop above added.
    const Bad bad[] = {
        {{"add", "VQ0000000021", "--password-stdin"}, std::string(), "invalid password: 1 to 31 bytes"},
        {{"add", "VQ0000000021", "--password-stdin"}, std::string("\r\n"), "invalid password: 1 to 31 bytes"},
        {{"add", "VQ0000000021", "--password-stdin"}, longest + "k\n", "invalid password: 1 to 31 bytes"},
        {{"add", "VQ0000000021", "--password-stdin"}, std::string("p\0w\n", 4), "NUL"},
        // Without a password argument verify asks only at a console; a pipe is no console.
        {{"verify", "VQ0000000011"}, std::string("pw\n"), "verify needs the password"},
        {{"verify", "VQ0000000011", "-"}, std::string("\n"), "invalid password: 1 to 31 bytes"},
    };
    for (const Bad& item : bad) {
        ProcessResult result = RunBridgesim(item.arguments, item.input);
        EXPECT_EQ(result.exitCode, 2u) << result.errors;
        EXPECT_NE(result.errors.find(item.message), std::string::npos) << result.errors;
    }
    // A refused add must leave nothing behind. All the failed attempts share one serial, so a
    // single look at the list covers them.
    EXPECT_EQ(ListedState("VQ0000000021"), "") << "no drive was added by a refused command";
}

// At a console the tool asks for the password and the console does not show what is typed; it
// echoes again once the tool is done. The typist types into a console of its own and reports the
// exit code, the echo mode afterwards and the screen.
TEST_F(ControlTool, AtAConsoleThePasswordIsAskedForWithoutEcho) {
    // The exit code starts at a value the tool does not return, so a run whose report could not be
    // read is not taken for a success.
    struct Typed {
        DWORD exitCode = 0xFFFFFFFF;
        std::string echo;
        std::string screen;
    };
    // Runs a command line in the typist's console, types the line there and takes its report
    // apart: the first line is the exit code, the second the echo mode and the rest the screen. A
    // report of 0, echo on and then some text gives 0, "echo on" and that text.
    auto typeAt = [](const std::string& line, const std::string& commandLine) {
        ProcessResult run = testsupport::RunBesideTest(L"jmusbdll_console_typist.exe", {line, commandLine});
        Typed typed;
        EXPECT_EQ(run.exitCode, 0u) << run.output << run.errors;
        // If there is no line break at all, the position is npos and adding 1 wraps it to 0. The
        // second search then finds nothing either, so testing the second position is enough before
        // the text is cut up.
        const std::size_t first = run.output.find('\n');
        const std::size_t second = run.output.find('\n', first + 1);
        if (run.exitCode == 0 && second != std::string::npos) {
            typed.exitCode = static_cast<DWORD>(std::stoul(run.output.substr(0, first)));
            typed.echo = run.output.substr(first + 1, second - first - 1);
            typed.screen = run.output.substr(second + 1);
        }
        return typed;
    };
    // The typist's keys show on the screen of a program that reads with echo.
    const Typed control = typeAt("visible12", "cmd.exe /c set /p V=name: ");
    // This is the control for the checks below. If typed keys did not show even for a program that
    // echoes, not finding the password on the screen would prove nothing, so the test stops here.
    ASSERT_NE(control.screen.find("name: visible12"), std::string::npos) << control.screen;

    // The path is quoted because it may contain blanks, and the blank at the end separates it from
    // the arguments appended later.
    const std::string tool = "\"" + Narrow(testsupport::BridgesimPath()) + "\" ";
    const Typed added = typeAt("typed pw", tool + "add VQ0000000031 --password - --locked");
    EXPECT_EQ(added.exitCode, 0u) << added.screen;
    EXPECT_NE(added.screen.find("password for VQ0000000031:"), std::string::npos) << added.screen;
    EXPECT_NE(added.screen.find("added VQ0000000031"), std::string::npos) << added.screen;
    // Only the first word is searched for, so a password that was echoed in part is found too. It
    // occurs nowhere in the command line or the prompt.
    EXPECT_EQ(added.screen.find("typed"), std::string::npos) << added.screen;
    EXPECT_EQ(added.echo, "echo on");
    // This shows that the tool stored exactly what was typed, including the blank and without the
    // Enter key, since the same text given as an argument matches.
    EXPECT_EQ(RunBridgesim({"verify", "VQ0000000031", "typed pw"}).output, "match\n");

    struct Case {
        const char* line;
        const char* arguments;
        DWORD exitCode;
        const char* answer;
    };
    // The answer is searched for with a line break in front, because the words no match contain
    // match and a plain search would accept the wrong answer. The second password differs from the
    // right one in its last letter only.
    const Case cases[] = {
        {"typed pw", "verify VQ0000000031", 0, "\nmatch\n"},  // no password argument: asked for
        {"typed px", "verify VQ0000000031 --password-stdin", 4, "\nno match\n"},
    };
    for (const Case& c : cases) {
        const Typed verified = typeAt(c.line, tool + c.arguments);
        EXPECT_EQ(verified.exitCode, c.exitCode) << c.arguments << "\n" << verified.screen;
        EXPECT_NE(verified.screen.find(c.answer), std::string::npos) << verified.screen;
        EXPECT_EQ(verified.screen.find("typed"), std::string::npos) << verified.screen;
        EXPECT_EQ(verified.echo, "echo on");
    }
}

TEST_F(ControlTool, VerifyTellsWhetherAPasswordIsTheDrives) {
    ASSERT_NO_FATAL_FAILURE(AddDrive("VQ0000000001", {"--password", "abc123", "--locked"}));
    ASSERT_NO_FATAL_FAILURE(AddDrive("VQ0000000002"));
    struct Case {
        const char* serial;
        const char* password;
        DWORD exitCode;
        const char* output;
    };
    // The comparison is exact: another case fails, and so does a password that is one character
    // short. A drive without a password matches nothing and gives the ordinary answer 4, not an
    // error.
    const Case cases[] = {
        {"VQ0000000001", "abc123", 0, "match\n"},
        {"VQ0000000001", "ABC123", 4, "no match\n"},
        {"VQ0000000001", "abc12", 4, "no match\n"},
        {"VQ0000000002", "abc123", 4, "no match\n"},  // no password at all
    };
    for (const Case& item : cases) {
        ProcessResult result = RunBridgesim({"verify", item.serial, item.password});
        EXPECT_EQ(result.exitCode, item.exitCode) << item.serial << " " << item.password;
        EXPECT_EQ(result.output, item.output);
    }
    // Verifying is no login: the drive stays locked.
    EXPECT_EQ(StatusBytes(DiskPath("VQ0000000001")), 0x55FF);
}

}  // namespace
}  // namespace emutest
