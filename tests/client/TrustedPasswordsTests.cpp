// The store of drives trusted on this computer, against the real data protection and registry
// of the test's own prefix, and the emulated drive the opened copy unlocks.

#include "Emulator.h"

#include "client/drives/DriveTarget.h"
#include "client/operations/PasswordCalls.h"
#include "client/trust/SealedValueName.h"
#include "client/trust/SessionAccount.h"
#include "client/trust/TrustedPasswords.h"
#include "client/trust/TypedUnlockRule.h"
#include "client/drives/DriveSession.h"
#include "common/DriveManager.h"
#include "common/TrustedPasswordsLocation.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using trust::SealedCopy;
using trust::TrustedPasswords;

// One day in the units the trust clock counts in. Limits can therefore be tested to a single unit,
// as in 30 * kDay - 1.
constexpr std::uint64_t kDay = trust::kClockUnitsPerDay;

// A clock that stands still until Set is called, so a test can jump weeks ahead and know exactly
// which time the store recorded. The store gets it through the TrustClock base and reads it with
// Now.
class ManualClock final : public trust::TrustClock {
public:
    explicit ManualClock(std::uint64_t now) : now_(now) {}
    [[nodiscard]] std::uint64_t Now() const override { return now_; }
    void Set(std::uint64_t now) { now_ = now; }

private:
    std::uint64_t now_;
};

// Uses EXPECT_TRUE because the fatal ASSERT macros only work in functions returning void. A text
// that Assign refuses marks the test as failed, yet the field is still returned and the test runs
// on.
PasswordField Field(const char* text) {
    PasswordField field;
    EXPECT_TRUE(field.Assign(text));
    return field;
}

// Reads the stored bytes straight from the registry, past the store, so tests can judge what was
// really written. A missing value, a value that is not REG_BINARY and a failed read all come back
// as an empty vector, so callers that need content must check for it.
std::vector<BYTE> RawValue(const std::wstring& name) {
    DWORD size = 0;
    const std::wstring path = trust::kTrustedPasswordsKeyPath;
    // With a null buffer the call only reports the size needed, which the second call then fills.
    if (::RegGetValueW(HKEY_CURRENT_USER, path.c_str(), name.c_str(), RRF_RT_REG_BINARY, nullptr, nullptr, &size) !=
        ERROR_SUCCESS) {
        return {};
    }
    std::vector<BYTE> bytes(size);
    if (::RegGetValueW(HKEY_CURRENT_USER, path.c_str(), name.c_str(), RRF_RT_REG_BINARY, nullptr, bytes.data(),
                       &size) != ERROR_SUCCESS) {
        return {};
    }
    // The second call sets size to the count it really wrote, so the vector is cut to that.
    bytes.resize(size);
    return bytes;
}

// Writes bytes under a value name without sealing them, replacing what was there. This is how a
// test plants a moved, damaged or never sealed copy.
bool PutRawValue(const std::wstring& name, const std::vector<BYTE>& bytes) {
    return ::RegSetKeyValueW(HKEY_CURRENT_USER, trust::kTrustedPasswordsKeyPath, name.c_str(), REG_BINARY,
                             bytes.data(), static_cast<DWORD>(bytes.size())) == ERROR_SUCCESS;
}

// An empty needle is refused first, because std::search finds an empty sequence at the very start
// and would report a match in any non-empty value.
bool Contains(const std::vector<BYTE>& haystack, const std::string& needle) {
    return !needle.empty() && std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
                                  haystack.end();
}

// The password's text in the encodings a careless store might have used.
std::vector<std::string> Encodings(const std::string& password) {
    std::vector<std::string> forms{password};
    std::string utf16le;
    std::string utf16be;
    std::string hexUpper;
    std::string hexLower;
    // Each character adds to all four forms at once: 'a' (0x61) gives 61 00 in little-endian
    // UTF-16, 00 61 in big-endian, and the text "61" in both hex forms.
    for (const char c : password) {
        utf16le += c;
        utf16le += '\0';
        utf16be += '\0';
        utf16be += c;
        const char* upper = "0123456789ABCDEF";
        const char* lower = "0123456789abcdef";
        // char may be signed, and a negative value shifted or used as an index would reach outside
        // the digit tables.
        const auto byte = static_cast<unsigned char>(c);
        hexUpper += upper[byte >> 4];
        hexUpper += upper[byte & 15];
        hexLower += lower[byte >> 4];
        hexLower += lower[byte & 15];
    }
    forms.insert(forms.end(), {utf16le, utf16be, hexUpper, hexLower});
    // Base64 at each of its three alignments: the inner characters of every encoding.
    static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Base64 turns three bytes into four characters, so the same password looks different
    // depending on its offset within a group. Shifting by 0, 1 and 2 bytes covers every offset.
    // For "abc123" at shift 1 the groups are "\0ab" and "c12", encoded as "AGFi" and "YzEy"; only
    // "YzEy" is kept.
    for (std::size_t shift = 0; shift < 3; ++shift) {
        std::string padded(shift, '\0');
        padded += password;
        std::string encoded;
        // Only whole groups are encoded. The characters for one or two bytes left over would
        // depend on whatever follows the password, so they could not be searched for reliably.
        for (std::size_t i = 0; i + 2 < padded.size(); i += 3) {
            const unsigned value = (static_cast<unsigned char>(padded[i]) << 16) |
                                   (static_cast<unsigned char>(padded[i + 1]) << 8) |
                                   static_cast<unsigned char>(padded[i + 2]);
            // Takes the 24 bits six at a time from the top: shifts of 18, 12, 6 and 0.
            for (int part = 3; part >= 0; --part) {
                encoded += kAlphabet[(value >> (part * 6)) & 63];
            }
        }
        // The first group mixes in the padding: only what follows is the password's alone.
        if (encoded.size() > 4) {
            // Shift 0 loses its first group too, though it holds no padding. No match is missed by
            // that, since the shorter text occurs wherever the longer one does.
            forms.push_back(encoded.substr(4));
        }
    }
    return forms;
}

// Gives each store test an empty store before and after it runs. Tests move clock_ and then ask
// store_ again, which sees the new time because both hold the same clock object.
class TrustedPasswordsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running on copies left by an earlier run.
        ASSERT_EQ(TrustedPasswords().ForgetAll(), static_cast<DWORD>(ERROR_SUCCESS));
    }
    void TearDown() override { (void)TrustedPasswords().ForgetAll(); }

    std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>(133'000'000'000'000'000ULL);
    // Must stay declared after clock_: members are initialised in declaration order, and the store
    // is built from the clock.
    TrustedPasswords store_{trust::DefaultStoreLocation(), clock_};
};

// ---- Value names and the 30-day rule -------------------------------------------------------------

TEST(SealedValueNameTest, DriveTextBecomesAPlainName) {
    struct Case {
        // Compared as a prefix, so the row with the longest allowed key need not spell out its
        // whole name.
        std::string key;
        const wchar_t* name;  // null: no name
    };
    // Each key byte becomes two upper-case hex digits, so backslashes, zero bytes and bytes above
    // 0x7F are all harmless in a name: 'a', '\\', 'b' gives 615C62. The last two rows stand on
    // either side of the length limit.
    const Case cases[] = {
        {"VQTRUST00001", L"drive-565154525553543030303031"},
        {"a\\b", L"drive-615C62"},
        {std::string("a\0b", 3), L"drive-610062"},
        {"\xC4\xE3", L"drive-C4E3"},
        {"ab", L"drive-6162"},
        {"AB", L"drive-4142"},  // apart from "ab", although value names ignore case
        {"", nullptr},
        {std::string(trust::kMaxIdentityKeyBytes, 'k'), L"drive-"},
        {std::string(trust::kMaxIdentityKeyBytes + 1, 'k'), nullptr},
    };
    for (const Case& item : cases) {
        const auto name = trust::SealedValueName(item.key);
        if (item.name == nullptr) {
            EXPECT_FALSE(name.has_value()) << item.key;
        } else {
            ASSERT_TRUE(name.has_value()) << item.key;
            // rfind with position 0 can match only at the start, which makes it a "starts with"
            // test.
            EXPECT_EQ(name->rfind(item.name, 0), 0u) << item.key;
            // Six characters for "drive-" and two per key byte: "ab" gives 6 + 4 = 10. Together
            // with the prefix check this fixes the whole name where the row spells it out.
            EXPECT_EQ(name->size(), 6 + 2 * item.key.size());
        }
    }
}

TEST(TypedUnlockRuleTest, AsksAfterThirtyDaysOrWhenTheClockWentBack) {
    struct Case {
        std::uint64_t last;
        std::uint64_t now;
        bool due;
    };
    const std::uint64_t t = 1000 * kDay;
    // The rows close in on the limit: one unit short of 30 days is not due, exactly 30 days is. A
    // time even one unit before the last typed unlock is due at once.
    const Case cases[] = {
        {t, t, false},
        {t, t + 29 * kDay, false},
        {t, t + 30 * kDay - 1, false},
        {t, t + 30 * kDay, true},
        {t, t + 400 * kDay, true},
        {t, t - 1, true},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(trust::TypedUnlockDue(item.last, item.now), item.due) << (item.now - item.last) / kDay;
    }
}

// ---- The store -----------------------------------------------------------------------------------

TEST_F(TrustedPasswordsTest, SealedCopyReadBackUnlocksTheDrive) {
    EmulatorDrives drives(L"TrustedPasswordsTest-Unlock");
    const std::wstring serial = L"VQTRUST00001";
    ASSERT_TRUE(drives.AddAndPlug(serial, L"--password abc123 --locked"));
    DriveManager manager;
    ASSERT_NE(manager.entries(), nullptr);
    DriveRecordList records;
    manager.Enumerate(records);
    ASSERT_FALSE(records.empty());
    DriveTarget drive;
    drive.path = manager.CopyPath(records[0].index);
    // The key is taken from the enumerated description, not from the serial literal, so the test
    // covers the key a real drive would yield.
    drive.key = IdentityKey(records[0].description);
    ASSERT_FALSE(drive.key.empty());

    EXPECT_FALSE(store_.IsTrusted(drive.key));
    ASSERT_EQ(store_.Store(drive.key, Field("abc123")), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_TRUE(store_.IsTrusted(drive.key));

    PasswordField opened;
    const SealedCopy copy = store_.Load(drive.key, opened);
    ASSERT_EQ(copy.state, SealedCopy::State::Opened) << copy.error;
    EXPECT_STREQ(opened.bytes, "abc123");
    EXPECT_EQ(copy.lastTypedUnlock, clock_->Now());
    // Loading only opens the copy and leaves the drive locked, so the change to "unlocked" below
    // must come from UnlockDrive.
    EXPECT_EQ(drives.PasswordState(serial), "locked");
    DWORD error = ERROR_SUCCESS;
    EXPECT_TRUE(UnlockDrive(*manager.entries(), drive, opened, error)) << error;
    EXPECT_EQ(drives.PasswordState(serial), "unlocked");
}

TEST_F(TrustedPasswordsTest, StoredBytesHoldNoFormOfThePassword) {
    const char* passwords[] = {"abc123", "Pa55wordXyz9", "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz"};
    for (const char* password : passwords) {
        // The same key is used each time, so the new copy replaces the last and the bytes read
        // next belong to this password.
        ASSERT_EQ(store_.Store("VQTRUST00002", Field(password)), static_cast<DWORD>(ERROR_SUCCESS));
        const std::vector<BYTE> bytes = RawValue(*trust::SealedValueName("VQTRUST00002"));
        // Without a minimum size, a missing value would pass the search below, since nothing is
        // found in an empty vector.
        ASSERT_GT(bytes.size(), 48u) << password;
        for (const std::string& form : Encodings(password)) {
            EXPECT_FALSE(Contains(bytes, form)) << password << " as " << form.size() << " bytes";
        }
    }
}

TEST_F(TrustedPasswordsTest, AnotherDrivesCopyDoesNotOpen) {
    ASSERT_EQ(store_.Store("VQTRUST0000A", Field("secretA1")), static_cast<DWORD>(ERROR_SUCCESS));
    PasswordField opened;
    // Another drive has no copy of its own.
    EXPECT_EQ(store_.Load("VQTRUST0000B", opened).state, SealedCopy::State::None);
    EXPECT_FALSE(store_.IsTrusted("VQTRUST0000B"));

    // Drive A's sealed bytes put under drive B's name: sealed with A's key, they do not open.
    const std::vector<BYTE> bytesA = RawValue(*trust::SealedValueName("VQTRUST0000A"));
    // An empty result would mean the read failed, and the steps below would then plant nothing of
    // drive A's.
    ASSERT_FALSE(bytesA.empty());
    ASSERT_TRUE(PutRawValue(*trust::SealedValueName("VQTRUST0000B"), bytesA));
    const SealedCopy moved = store_.Load("VQTRUST0000B", opened);
    EXPECT_EQ(moved.state, SealedCopy::State::Unreadable);
    EXPECT_NE(moved.error, static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(opened.bytes[0], '\0');

    // Damaged bytes, and bytes that were never sealed, do not open either.
    std::vector<BYTE> damaged = bytesA;
    // XOR with a non-zero value is sure to change the byte, so the damaged copy always differs
    // from the real one.
    damaged[damaged.size() / 2] ^= 0x5A;
    const std::vector<BYTE> plain{'s', 'e', 'c', 'r', 'e', 't', 'A', '1'};
    for (const auto& bytes : {damaged, plain}) {
        ASSERT_TRUE(PutRawValue(*trust::SealedValueName("VQTRUST0000B"), bytes));
        EXPECT_EQ(store_.Load("VQTRUST0000B", opened).state, SealedCopy::State::Unreadable);
        EXPECT_EQ(opened.bytes[0], '\0');
    }
    // Drive A's own copy still opens.
    ASSERT_EQ(store_.Load("VQTRUST0000A", opened).state, SealedCopy::State::Opened);
    EXPECT_STREQ(opened.bytes, "secretA1");
}

TEST_F(TrustedPasswordsTest, TypedUnlockIsDueThirtyDaysAfterTheLastTypedOne) {
    const std::uint64_t start = clock_->Now();
    ASSERT_EQ(store_.Store("VQTRUST00003", Field("abc123")), static_cast<DWORD>(ERROR_SUCCESS));
    PasswordField opened;
    struct Step {
        std::uint64_t daysAfterStart;
        bool due;
    };
    // The steps only load, and loading does not renew the recorded time: day 45 is still counted
    // from the Store at the start.
    for (const Step step : {Step{0, false}, Step{29, false}, Step{30, true}, Step{45, true}}) {
        clock_->Set(start + step.daysAfterStart * kDay);
        const SealedCopy copy = store_.Load("VQTRUST00003", opened);
        ASSERT_EQ(copy.state, SealedCopy::State::Opened);
        EXPECT_EQ(store_.TypedUnlockDue(copy), step.due) << step.daysAfterStart;
    }
    // Typed again on day 45: the 30 days start again.
    ASSERT_EQ(store_.Store("VQTRUST00003", Field("abc123")), static_cast<DWORD>(ERROR_SUCCESS));
    // The clock stood at day 45 when the copy was stored again, so day 74 is 29 days later and day
    // 75 is 30.
    clock_->Set(start + 74 * kDay);
    EXPECT_FALSE(store_.TypedUnlockDue(store_.Load("VQTRUST00003", opened)));
    clock_->Set(start + 75 * kDay);
    EXPECT_TRUE(store_.TypedUnlockDue(store_.Load("VQTRUST00003", opened)));
}

TEST_F(TrustedPasswordsTest, ForgetAndForgetAllLeaveNoCopy) {
    ASSERT_EQ(store_.Store("VQTRUST00004", Field("one111")), static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_EQ(store_.Store("VQTRUST00005", Field("two222")), static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_EQ(store_.Forget("VQTRUST00004"), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_FALSE(store_.IsTrusted("VQTRUST00004"));
    EXPECT_TRUE(RawValue(*trust::SealedValueName("VQTRUST00004")).empty());
    // Forget takes away one drive's copy and leaves the others.
    EXPECT_TRUE(store_.IsTrusted("VQTRUST00005"));
    // Forgetting what is not there, or a key that names nothing, is no failure.
    EXPECT_EQ(store_.Forget("VQTRUST00004"), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(store_.Forget(""), static_cast<DWORD>(ERROR_SUCCESS));

    ASSERT_EQ(store_.ForgetAll(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_FALSE(store_.IsTrusted("VQTRUST00005"));
    HKEY key = nullptr;
    // ForgetAll removes the registry key itself, not just its values. The open is expected to
    // fail, so there is no handle to close.
    EXPECT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, trust::kTrustedPasswordsKeyPath, 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    // Clearing an already missing store succeeds, which SetUp relies on when nothing was stored
    // before.
    EXPECT_EQ(store_.ForgetAll(), static_cast<DWORD>(ERROR_SUCCESS));
}

TEST_F(TrustedPasswordsTest, KeyThatNamesNothingStoresNothing) {
    // Store reports a key without a value name as an error, whereas Load just finds no copy and
    // Forget counts it as success.
    EXPECT_EQ(store_.Store("", Field("abc123")), static_cast<DWORD>(ERROR_INVALID_NAME));
    EXPECT_EQ(store_.Store(std::string(trust::kMaxIdentityKeyBytes + 1, 'k'), Field("abc123")),
              static_cast<DWORD>(ERROR_INVALID_NAME));
    PasswordField opened;
    EXPECT_EQ(store_.Load("", opened).state, SealedCopy::State::None);
}

TEST_F(TrustedPasswordsTest, ProductKeyRemovalTakesEveryCopy) {
    ASSERT_EQ(store_.Store("VQTRUST00006", Field("abc123")), static_cast<DWORD>(ERROR_SUCCESS));
    // Deleting the product's key must take the trusted passwords with it, and doing so again when
    // it is gone must still succeed.
    ASSERT_EQ(trust::DeleteProductKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
    EXPECT_FALSE(store_.IsTrusted("VQTRUST00006"));
    HKEY key = nullptr;
    EXPECT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, trust::kProductKeyPath, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(trust::DeleteProductKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
}

// The test runs as the account logged on to its session (not elevated as someone else): the
// feature is offered.
TEST(SessionAccountTest, TestProcessRunsAsTheSessionUser) { EXPECT_TRUE(trust::RunsAsSessionUser()); }

}  // namespace
