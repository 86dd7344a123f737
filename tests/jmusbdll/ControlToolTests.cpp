// The control tool and the library over one shared state: listing, product texts, fault
// injection, withheld letters, vendor changes, and bad input to the tool.

#include "EmulatorTestSupport.h"

#include <cstring>

namespace emutest {
namespace {

using ControlTool = EmulatorTest;

struct BadInputCase {
    std::vector<std::string> arguments;
    DWORD exitCode;
    const char* message;  // part of what the tool writes to standard error
};

class BadInput : public EmulatorTest, public ::testing::WithParamInterface<BadInputCase> {};

TEST_P(BadInput, IsRefusedWithAMessageAndAnExitStatus) {
    ASSERT_NO_FATAL_FAILURE(AddDrive("VQ0000000001", {"--disk-letter", "E", "--cd-letter", "F"}, false));
    ProcessResult result = RunBridgesim(GetParam().arguments);
    EXPECT_EQ(result.exitCode, GetParam().exitCode) << result.errors;
    EXPECT_NE(result.errors.find(GetParam().message), std::string::npos) << result.errors;
}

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

    char paths[jmusb::kPathTableEntries][jmusb::kPathBytes];
    std::memset(paths, 0x7F, sizeof paths);
    ASSERT_EQ(sdk_->GetUsbIdList(paths, jmusb::kPathTableEntries), 4);
    EXPECT_STREQ(paths[0], DiskPath("VQ0000000002").c_str());
    EXPECT_STREQ(paths[1], CdPath("VQ0000000002").c_str());
    EXPECT_STREQ(paths[2], DiskPath("VQ0000000003").c_str());
    EXPECT_STREQ(paths[3], CdPath("VQ0000000003").c_str());
    EXPECT_EQ(paths[0][63], 0) << "entries are zero-filled";
    EXPECT_EQ(sdk_->GetUsbIdList(paths, 3), 3) << "never more than the capacity";
    EXPECT_EQ(sdk_->GetUsbIdList(paths, 0), 0);

    ASSERT_NO_FATAL_FAILURE(Bridgesim({"remove", "VQ0000000002"}));
    EXPECT_EQ(sdk_->GetUsbIdList(paths, jmusb::kPathTableEntries), 2);
    EXPECT_STREQ(paths[0], DiskPath("VQ0000000003").c_str());
    EXPECT_FALSE(FolderExists(DriveFolder("VQ0000000002"))) << "remove deletes the volumes";
}

TEST_F(ControlTool, ProductTextsLettersAndVersion) {
    ASSERT_NO_FATAL_FAILURE(AddDrive("VQ0000000005", {"--disk-letter", "k", "--cd-letter", "L", "--size-mb", "64"}));
    EXPECT_NE(RunBridgesim({"show", "VQ0000000005"}).output.find("size-mb: 64\n"), std::string::npos);
    char product[64] = {}, serial[64] = {}, vendor[64] = {}, revision[42] = {};
    Path64 disk(DiskPath("VQ0000000005"));
    ASSERT_EQ(sdk_->AP_GetProductInfo(disk.bytes, product, serial, vendor, revision), 1);
    EXPECT_STREQ(product, "VELQUORA SSD");
    EXPECT_STREQ(serial, "VQ0000000005");
    EXPECT_STREQ(vendor, "VELQUORA");
    EXPECT_NE(revision[0], 0);

    char letters[jmusb::kLettersBytes] = {};
    ASSERT_EQ(sdk_->JMGetDiskLetterEx(disk.bytes, letters), 1);
    EXPECT_STREQ(letters, "K");
    ASSERT_EQ(sdk_->JMGetDiskLetterEx(Path64(CdPath("VQ0000000005")).bytes, letters), 1);
    EXPECT_STREQ(letters, "L");

    unsigned char version[4] = {};
    EXPECT_EQ(sdk_->GetSDKVer(version), 1);
    EXPECT_NE(version[0] | version[1] | version[2] | version[3], 0);
}

TEST_F(ControlTool, UnknownDetachedAndMalformedPathsGetZero) {
    ASSERT_NO_FATAL_FAILURE(AddDrive("VQ0000000006", {}, false));
    char product[64] = {}, serial[64] = {}, vendor[64] = {}, revision[42] = {};
    char letters[jmusb::kLettersBytes] = {};
    for (const std::string& path : {DiskPath("VQ0000000006"), DiskPath("VQ0000000007"),
                                    std::string("\\\\.\\JMBRIDGE\\SIMDRIVE\\VQ0000000006\\X")}) {
        Path64 path64(path);
        EXPECT_EQ(sdk_->AP_GetProductInfo(path64.bytes, product, serial, vendor, revision), 0) << path;
        EXPECT_EQ(sdk_->JMGetDiskLetterEx(path64.bytes, letters), 0) << path;
        EXPECT_EQ(StatusBytes(path), -1) << path;
    }
    EXPECT_EQ(vendor[0], 0) << "nothing written on failure";
    EXPECT_EQ(letters[0], 0);
}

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
    ASSERT_NO_FATAL_FAILURE(AddDrive("VQ0000000001", {"--password", "pw", "--locked"}));
    ASSERT_NO_FATAL_FAILURE(AddDrive("VQ0000000002", {"--password", "pw", "--locked"}));
    ASSERT_NO_FATAL_FAILURE(Bridgesim({"fail", "VQ0000000001", "AP_Login", "2"}));
    Path64 first(DiskPath("VQ0000000001"));
    PasswordField32 password("pw");
    EXPECT_EQ(sdk_->AP_Login(first.bytes, password.bytes), 0);
    EXPECT_NE(RunBridgesim({"show", "VQ0000000001"}).output.find("fail: AP_Login 1\n"), std::string::npos)
        << "the use is counted in the shared state";
    EXPECT_EQ(StatusBytes(DiskPath("VQ0000000001")), 0x55FF) << "other entries are not affected";
    EXPECT_EQ(sdk_->AP_Login(Path64(DiskPath("VQ0000000002")).bytes, password.bytes), 1) << "other drives neither";
    EXPECT_EQ(sdk_->AP_Login(first.bytes, password.bytes), 0);
    EXPECT_EQ(sdk_->AP_Login(first.bytes, password.bytes), 1) << "two failures, then the chip answers";

    ASSERT_NO_FATAL_FAILURE(Bridgesim({"fail", "VQ0000000001", "AP_GetSecurityStatus", "5"}));
    EXPECT_EQ(StatusBytes(DiskPath("VQ0000000001")), -1);
    ASSERT_NO_FATAL_FAILURE(Bridgesim({"heal", "VQ0000000001"}));
    EXPECT_EQ(StatusBytes(DiskPath("VQ0000000001")), 0xAAFF);

    ASSERT_NO_FATAL_FAILURE(Bridgesim({"fail", "VQ0000000002", "GetUsbIdList"}));
    char paths[jmusb::kPathTableEntries][jmusb::kPathBytes] = {};
    EXPECT_EQ(sdk_->GetUsbIdList(paths, jmusb::kPathTableEntries), 2) << "the drive misses one listing";
    EXPECT_STREQ(paths[0], DiskPath("VQ0000000001").c_str());
    EXPECT_EQ(sdk_->GetUsbIdList(paths, jmusb::kPathTableEntries), 4);
}

TEST_F(ControlTool, StatusReplyOverrideAndHeal) {
    ASSERT_NO_FATAL_FAILURE(AddDrive("VQ0000000001"));
    struct Reply {
        const char* byte1;
        const char* byte2;
        int expected;
    };
    for (Reply reply : {Reply{"12", "FF", 0x12FF}, Reply{"0x55", "0xff", 0x55FF}, Reply{"aa", "01", 0xAA01}}) {
        ASSERT_NO_FATAL_FAILURE(Bridgesim({"status-reply", "VQ0000000001", reply.byte1, reply.byte2}));
        EXPECT_EQ(StatusBytes(DiskPath("VQ0000000001")), reply.expected);
    }
    ASSERT_NO_FATAL_FAILURE(Bridgesim({"status-reply", "VQ0000000001", "off"}));
    EXPECT_EQ(StatusBytes(DiskPath("VQ0000000001")), 0xAA00);
    ASSERT_NO_FATAL_FAILURE(Bridgesim({"status-reply", "VQ0000000001", "55", "FF"}));
    ASSERT_NO_FATAL_FAILURE(Bridgesim({"heal", "VQ0000000001"}));
    EXPECT_EQ(StatusBytes(DiskPath("VQ0000000001")), 0xAA00);
    unsigned char reply[jmusb::kStatusReplyBytes] = {};
    EXPECT_EQ(sdk_->AP_GetSecurityStatus(Path64(DiskPath("VQ0000000001")).bytes, 2, reply), 0) << "class 3 only";
}

TEST_F(ControlTool, LettersCanBeWithheldAndReportedAgain) {
    ASSERT_NO_FATAL_FAILURE(AddDrive("VQ0000000001"));
    Path64 disk(DiskPath("VQ0000000001"));
    char letters[jmusb::kLettersBytes] = {};
    ASSERT_NO_FATAL_FAILURE(Bridgesim({"letters", "VQ0000000001", "off"}));
    EXPECT_EQ(sdk_->JMGetDiskLetterEx(disk.bytes, letters), 0);
    EXPECT_EQ(letters[0], 0);
    ASSERT_NO_FATAL_FAILURE(Bridgesim({"letters", "VQ0000000001", "on"}));
    EXPECT_EQ(sdk_->JMGetDiskLetterEx(disk.bytes, letters), 1);
    EXPECT_STREQ(letters, "E");
    ASSERT_NO_FATAL_FAILURE(Bridgesim({"letters", "VQ0000000001", "off"}));
    ASSERT_NO_FATAL_FAILURE(Bridgesim({"heal", "VQ0000000001"}));
    EXPECT_EQ(sdk_->JMGetDiskLetterEx(disk.bytes, letters), 1) << "heal reports the letters again";
}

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
    ProcessResult result = RunBridgesim({"state-dir"});
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_EQ(result.output, Narrow(stateFolder_) + "\n");
}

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
    auto timedLogin = [&](const std::string& serial) {
        const ULONGLONG start = ::GetTickCount64();
        int result = sdk_->AP_Login(Path64(DiskPath(serial)).bytes, password.bytes);
        return std::make_pair(result, ::GetTickCount64() - start);
    };
    auto [slowResult, slowMs] = timedLogin("VQ0000000001");
    EXPECT_EQ(slowResult, 1);
    EXPECT_GE(slowMs, 800u);
    // Other drives answer at once; so does the same drive after heal (a lower bound only).
    EXPECT_EQ(timedLogin("VQ0000000002").first, 1);
    ASSERT_NO_FATAL_FAILURE(Bridgesim({"delay", "VQ0000000001", "AP_Login", "0"}));
    EXPECT_EQ(RunBridgesim({"show", "VQ0000000001"}).output.find("delay:"), std::string::npos);

    struct Bad {
        std::vector<std::string> arguments;
        DWORD exitCode;
        const char* message;
    };
    const Bad bad[] = {
        {{"delay", "VQ0000000001", "AP_Logout", "10"}, 2, "unknown entry 'AP_Logout'"},
        {{"delay", "VQ0000000001", "AP_Login", "-5"}, 2, "invalid milliseconds"},
        {{"delay", "VQ0000000001", "AP_Login"}, 2, "wrong number of arguments"},
        {{"delay", "VQ0000000009", "AP_Login", "10"}, 3, "unknown drive"},
        {{"verify", "VQ0000000009", "pw"}, 3, "unknown drive"},
        {{"verify", "VQ0000000001"}, 2, "wrong number of arguments"},
    };
    for (const Bad& item : bad) {
        ProcessResult result = RunBridgesim(item.arguments);
        EXPECT_EQ(result.exitCode, item.exitCode) << result.errors;
        EXPECT_NE(result.errors.find(item.message), std::string::npos) << result.errors;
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
