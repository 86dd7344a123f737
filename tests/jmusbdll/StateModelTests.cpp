// The emulator's pure logic: unit paths, the state file, password digests.

#include "sim/DrivePaths.h"
#include "sim/EntryNames.h"
#include "sim/PasswordHash.h"
#include "sim/StateFile.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Checks, by round trips and by tables of bad input, that unit paths, state texts and password
// digests are accepted only in their exact form. Paths go from UnitPath or a literal through a
// 64-byte buffer into ParseUnitPath, states from SerializeState into ParseState, and passwords
// from HashPassword into VerifyPassword. PathCase rows feed the parameterised path test, and their
// serial and unit count only where valid is true. The tests share no state, so their order does
// not matter.
struct PathCase {
    const char* path;
    bool valid;
    const char* serial;
    jmsim::Unit unit;
};

class UnitPathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(UnitPathTest, ParsesOnlyUnitPaths) {
    // The zeroed buffer and the copy limit of 63 bytes keep the path terminated; without a
    // terminator a row would be refused for that reason and not for its own.
    char buffer[64] = {};
    std::strncpy(buffer, GetParam().path, sizeof buffer - 1);
    std::string serial;
    jmsim::Unit unit = jmsim::Unit::Disk;
    ASSERT_EQ(jmsim::ParseUnitPath(buffer, serial, unit), GetParam().valid);
    if (GetParam().valid) {
        EXPECT_EQ(serial, GetParam().serial);
        EXPECT_EQ(unit, GetParam().unit);
    }
}

// Each refused row departs from a good path in a small way: serials of 11 and 13 characters
// instead of 12, unit 1, lower-case cd, a dash in the serial, and ports 0 and A where a digit from
// 1 to 9 is needed. The SIMPORT12 row pairs a two-digit port with an 11-character serial, so its
// total length is still that of a good disk path and a length check alone would let it through.
INSTANTIATE_TEST_SUITE_P(
    Table, UnitPathTest,
    ::testing::Values(PathCase{"\\\\.\\JMBRIDGE\\SIMDRIVE\\VQ0000000001\\0", true, "VQ0000000001", jmsim::Unit::Disk},
                      PathCase{"\\\\.\\JMBRIDGE\\SIMDRIVE\\VQ0000000001\\CD", true, "VQ0000000001", jmsim::Unit::Cdrom},
                      PathCase{"\\\\.\\JMBRIDGE\\SIMDRIVE\\VQ000000001\\0", false, "", jmsim::Unit::Disk},
                      PathCase{"\\\\.\\JMBRIDGE\\SIMDRIVE\\VQ00000000012\\0", false, "", jmsim::Unit::Disk},
                      PathCase{"\\\\.\\JMBRIDGE\\SIMDRIVE\\VQ0000000001\\1", false, "", jmsim::Unit::Disk},
                      PathCase{"\\\\.\\JMBRIDGE\\SIMDRIVE\\VQ0000000001\\cd", false, "", jmsim::Unit::Disk},
                      PathCase{"\\\\.\\JMBRIDGE\\SIMDRIVE\\VQ00000-0001\\0", false, "", jmsim::Unit::Disk},
                      PathCase{"\\\\.\\JMBRIDGE\\SIMPORT3\\VQ0000000001\\0", true, "VQ0000000001", jmsim::Unit::Disk},
                      PathCase{"\\\\.\\JMBRIDGE\\SIMPORT9\\VQ0000000001\\CD", true, "VQ0000000001", jmsim::Unit::Cdrom},
                      PathCase{"\\\\.\\JMBRIDGE\\SIMPORT0\\VQ0000000001\\0", false, "", jmsim::Unit::Disk},
                      PathCase{"\\\\.\\JMBRIDGE\\SIMPORTA\\VQ0000000001\\0", false, "", jmsim::Unit::Disk},
                      PathCase{"\\\\.\\JMBRIDGE\\SIMPORT12\\VQ000000001\\0", false, "", jmsim::Unit::Disk},
                      PathCase{"\\\\.\\PhysicalDrive1", false, "", jmsim::Unit::Disk},
                      PathCase{"", false, "", jmsim::Unit::Disk}));

// The prefix is 4 + 9 + 9 = 22 characters, counting the backslashes after JMBRIDGE and SIMDRIVE.
// With the 12-character serial a disk path has 36 characters and its backslash at index 34, next
// to last; a CD path has 37, so the same position from the end holds the C.
TEST(UnitPath, SerialAtOffset22AndBackslashNextToLastOnlyForTheDisk) {
    std::string disk = jmsim::UnitPath("VQ0000000007", jmsim::Unit::Disk);
    std::string cd = jmsim::UnitPath("VQ0000000007", jmsim::Unit::Cdrom);
    EXPECT_EQ(disk.substr(22, 12), "VQ0000000007");
    EXPECT_EQ(cd.substr(22, 12), "VQ0000000007");
    EXPECT_EQ(disk[disk.size() - 2], '\\');
    EXPECT_NE(cd[cd.size() - 2], '\\');
}

// Port 0 must survive the round trip too, although the table above refuses SIMPORT0, so UnitPath
// has to write it in another form. A port must stay one digit, or the serial would move from
// offset 22.
TEST(UnitPath, APortKeepsTheSerialsOffsetAndIsReadBack) {
    for (int port = 0; port <= jmsim::kMaxPort; ++port) {
        const std::string path = jmsim::UnitPath("VQ0000000007", jmsim::Unit::Disk, port);
        EXPECT_EQ(path.substr(22, 12), "VQ0000000007") << path;
        char buffer[64] = {};
        std::memcpy(buffer, path.data(), path.size());
        std::string serial;
        // The unit and the port start with values the parse must change, so an output left
        // unwritten fails the test.
        jmsim::Unit unit = jmsim::Unit::Cdrom;
        int parsed = -1;
        ASSERT_TRUE(jmsim::ParseUnitPath(buffer, serial, unit, &parsed)) << path;
        EXPECT_EQ(parsed, port);
        EXPECT_EQ(unit, jmsim::Unit::Disk);
    }
    EXPECT_NE(jmsim::UnitPath("VQ0000000007", jmsim::Unit::Disk, 1),
              jmsim::UnitPath("VQ0000000007", jmsim::Unit::Disk, 2));
}

TEST(UnitPath, ABufferWithoutTerminatorIsRefused) {
    char buffer[64];
    // Filling with 'A' and copying the path without its terminator leaves no zero in the 64 bytes.
    // The parser has to stop at the buffer's end and refuse, even though the text begins with a
    // good path.
    std::memset(buffer, 'A', sizeof buffer);
    std::string path = jmsim::UnitPath("VQ0000000001", jmsim::Unit::Disk);
    std::memcpy(buffer, path.data(), path.size());
    std::string serial;
    jmsim::Unit unit = jmsim::Unit::Disk;
    EXPECT_FALSE(jmsim::ParseUnitPath(buffer, serial, unit));
    EXPECT_FALSE(jmsim::ParseUnitPath(nullptr, serial, unit));
}

// The first drive sets its fields to values that can be told from unset ones; the second sets only
// its serial, which shows that absent fields come back as defaults and that nothing carries over
// from the drive before.
TEST(StateFile, RoundTripKeepsEveryField) {
    jmsim::SimState state;
    jmsim::SimDrive& first = state.drives.emplace_back();
    first.serial = "VQ0000000001";
    first.vendor = "OTHER VENDOR";
    first.sizeMb = 64;
    first.diskLetter = 'E';
    first.cdLetter = 'F';
    first.attached = true;
    first.passwordState = jmsim::PasswordState::Locked;
    ASSERT_TRUE(jmsim::HashPassword("secret", first.password));
    first.lettersWithheld = true;
    // Two different bytes reveal a swap, and 0xFF is the top of a byte's range, where a signed
    // reading would give -1.
    first.statusOverride = jmsim::StatusOverride{true, 0x12, 0xFF};
    first.failures["AP_Login"] = 3;
    // Adding a drive may move the earlier ones, so the reference to the first must not be used
    // after this.
    jmsim::SimDrive& second = state.drives.emplace_back();
    second.serial = "VQ0000000002";

    jmsim::SimState parsed;
    ASSERT_TRUE(jmsim::ParseState(jmsim::SerializeState(state), parsed));
    ASSERT_EQ(parsed.drives.size(), 2u);
    const jmsim::SimDrive& drive = parsed.drives[0];
    EXPECT_EQ(drive.serial, "VQ0000000001");
    EXPECT_EQ(drive.vendor, "OTHER VENDOR");
    EXPECT_EQ(drive.sizeMb, 64u);
    EXPECT_EQ(drive.diskLetter, 'E');
    EXPECT_EQ(drive.cdLetter, 'F');
    EXPECT_TRUE(drive.attached);
    EXPECT_EQ(drive.passwordState, jmsim::PasswordState::Locked);
    // Verifying needs both salt and digest intact, so this one check covers the whole stored
    // password.
    EXPECT_TRUE(jmsim::VerifyPassword("secret", drive.password));
    EXPECT_TRUE(drive.lettersWithheld);
    EXPECT_TRUE(drive.statusOverride.active);
    EXPECT_EQ(drive.statusOverride.byte1, 0x12);
    EXPECT_EQ(drive.statusOverride.byte2, 0xFF);
    EXPECT_EQ(drive.failures.at("AP_Login"), 3);
    EXPECT_EQ(parsed.drives[1].serial, "VQ0000000002");
    EXPECT_EQ(parsed.drives[1].passwordState, jmsim::PasswordState::None);
    EXPECT_EQ(parsed.drives[1].diskLetter, 0);
}

TEST(StateFile, TheFileHoldsNoClearTextPassword) {
    jmsim::SimState state;
    jmsim::SimDrive& drive = state.drives.emplace_back();
    drive.serial = "VQ0000000001";
    drive.passwordState = jmsim::PasswordState::Unlocked;
    ASSERT_TRUE(jmsim::HashPassword("Pa55word", drive.password));
    EXPECT_EQ(jmsim::SerializeState(state).find("Pa55word"), std::string::npos);
}

TEST(StateFile, MalformedTextsAreRefused) {
    // Format 1 has no trailer line, so the drive texts here are refused for their own fault and
    // not for a missing end-of-state.
    const char* texts[] = {
        "",
        "something else\n",
        "jmbridgesim-state 1\ndrive SHORT\nend\n",
        "jmbridgesim-state 1\ndrive VQ0000000001\n",  // block not closed
        "jmbridgesim-state 1\ndrive VQ0000000001\ndisk-letter C\nend\n",
        "jmbridgesim-state 1\ndrive VQ0000000001\nattached yes\nend\n",
        "jmbridgesim-state 1\ndrive VQ0000000001\nfail AP_Login 0\nend\n",
        "jmbridgesim-state 1\ndrive VQ0000000001\nunknown-key 1\nend\n",
    };
    for (const char* text : texts) {
        jmsim::SimState state;
        // A drive is put in beforehand so that the check below shows a failed parse clears the
        // caller's state and does not merely leave it as it was.
        state.drives.emplace_back();
        EXPECT_FALSE(jmsim::ParseState(text, state)) << text;
        EXPECT_TRUE(state.drives.empty()) << text;
    }
}

// Whoever can write a delay into the state must not make a caller (the service's watcher) wait
// without end: a stored delay beyond the cap is read as none, and the rest of the file stands.
TEST(StateFile, AStoredDelayOutsideTheCapIsReadAsNone) {
    struct Case {
        const char* stored;
        int milliseconds;  // as read; 0 for no delay
    };
    // The cap itself is kept and 60001 is dropped. The larger values pass the limits of a signed
    // 32-bit, an unsigned 32-bit and a 64-bit integer in turn, so overflow must neither wrap into
    // a valid delay nor fail the parse.
    const Case cases[] = {
        {"1", 1},
        {"800", 800},
        {"60000", jmsim::kMaxDelayMs},
        {"60001", 0},
        {"2147483647", 0},
        {"2147483648", 0},
        {"4294967296", 0},
        {"99999999999999999999999999", 0},
        {"0", 0},
        {"-1", 0},
        {"-2147483649", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // The vendor line before the tested delay and the AP_Login delay after it show that
        // dropping one line leaves its neighbours alone. Format 2 needs the trailer with the right
        // drive count, here 1.
        const std::string text = std::string("jmbridgesim-state 2\ndrive VQ0000000001\nvendor KEPT\n") +
                                 "delay AP_GetSecurityStatus " + c.stored + "\ndelay AP_Login 500\nend\n" +
                                 "end-of-state 1\n";
        jmsim::SimState state;
        ASSERT_TRUE(jmsim::ParseState(text, state));
        ASSERT_EQ(state.drives.size(), 1u);
        const jmsim::SimDrive& drive = state.drives[0];
        EXPECT_EQ(drive.vendor, "KEPT");
        EXPECT_EQ(drive.delaysMs.at("AP_Login"), 500);
        const auto delay = drive.delaysMs.find("AP_GetSecurityStatus");
        // A missing entry counts as 0, so this line alone accepts either no entry or a stored
        // zero; the count after saving again requires that there is none.
        EXPECT_EQ(delay == drive.delaysMs.end() ? 0 : delay->second, c.milliseconds);
        // What is saved again holds no delay beyond the cap either.
        jmsim::SimState saved;
        ASSERT_TRUE(jmsim::ParseState(jmsim::SerializeState(state), saved));
        EXPECT_EQ(saved.drives[0].delaysMs.count("AP_GetSecurityStatus"), c.milliseconds != 0 ? 1u : 0u);
    }
    // A delay that is no number still makes the file untrusted, as any malformed line does.
    for (const char* malformed : {"", "ten", "5ms", "+5", "0x10"}) {
        // Only plain decimal digits with an optional minus pass as a number: -1 above is read and
        // dropped, while +5 makes the whole file fail.
        jmsim::SimState state;
        EXPECT_FALSE(jmsim::ParseState(std::string("jmbridgesim-state 2\ndrive VQ0000000001\ndelay AP_Login ") +
                                           malformed + "\nend\nend-of-state 1\n",
                                       state))
            << malformed;
    }
}

// Hashing one password twice must give different salts and so different digests, which means equal
// passwords cannot be found by comparing digests; a check has to go through VerifyPassword with
// the stored salt. Case, a trailing space and an empty password all count as differences.
TEST(PasswordHash, SaltedDigestsVerifyOnlyTheirPassword) {
    jmsim::StoredPassword first;
    jmsim::StoredPassword second;
    ASSERT_TRUE(jmsim::HashPassword("same", first));
    ASSERT_TRUE(jmsim::HashPassword("same", second));
    EXPECT_NE(first.salt, second.salt);
    EXPECT_NE(first.digest, second.digest);
    EXPECT_TRUE(jmsim::VerifyPassword("same", first));
    EXPECT_TRUE(jmsim::VerifyPassword("same", second));
    EXPECT_FALSE(jmsim::VerifyPassword("Same", first));
    EXPECT_FALSE(jmsim::VerifyPassword("same ", first));
    EXPECT_FALSE(jmsim::VerifyPassword("", first));
}

// The match is exact and respects case, and a name that merely follows the AP_ pattern, such as
// AP_Logout, is not enough.
TEST(EntryNames, KnowsTheHeadersEntriesOnly) {
    EXPECT_TRUE(jmsim::IsEntryName("AP_Login"));
    EXPECT_TRUE(jmsim::IsEntryName("GetUsbIdList"));
    EXPECT_TRUE(jmsim::IsEntryName("AP_FingerPrintPowerControl"));
    EXPECT_FALSE(jmsim::IsEntryName("ap_login"));
    EXPECT_FALSE(jmsim::IsEntryName("AP_Logout"));
    EXPECT_FALSE(jmsim::IsEntryName(""));
}

}  // namespace
