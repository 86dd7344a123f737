// vqssd.exe, the command-line tool, run as a real process against emulator drives: its exit
// code, what it prints (the JSON form parsed) and the drives' state afterwards as the emulator's
// own tool reports it; and the drives trusted on this computer, whose sealed copies the test
// process writes and reads in the same account's store the tool uses.

#include "client/operations/AutoLockSettings.h"
#include "Emulator.h"
#include "OrganisationPolicyValues.h"
#include "TestFolders.h"
#include "TestProcesses.h"
#include "TestSupport.h"
#include "ToolInProcess.h"

#include "client/operations/DriveGate.h"
#include "client/text/LanguageFile.h"
#include "client/volumes/VolumeAccess.h"
#include "client/trust/SealedValueName.h"
#include "client/trust/TrustClock.h"
#include "client/trust/TrustedPasswords.h"
#include "common/PasswordField.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

namespace {

// ---- The JSON form, read strictly ---------------------------------------------------------------

using Json = nlohmann::json;

// The one JSON object standard output holds; a failure (and null) when it holds anything else.
Json ParseJson(const std::string& text) {
    const Json value = Json::parse(text, nullptr, false);
    EXPECT_FALSE(value.is_discarded()) << "not one JSON value: " << text;
    EXPECT_TRUE(value.is_object()) << "not an object: " << text;
    return value.is_discarded() ? Json() : value;
}

// ---- The tool and the drives -------------------------------------------------------------------

constexpr const wchar_t* kFirst = L"CLITOOL00001";   // disk E:, CD-ROM F:
constexpr const wchar_t* kSecond = L"CLITOOL00002";  // disk G:, CD-ROM H:
constexpr const char* kFirstPassword = "first123";
constexpr const char* kSecondPassword = "second45";

enum class Start { NoPassword, Locked, Unlocked };

// How late the first drive answers an unlock in the tests of two programs on one drive: time for
// the test to start other programs and hear their answers meanwhile, on a slow machine too.
constexpr DWORD kSlowLoginMs = 8000;
// How long the test waits for a started program to reach the drive; it ends a hang only.
constexpr DWORD kReachMs = 60000;

testsupport::ProcessResult Tool(const std::vector<std::string>& arguments,
                            const std::optional<std::string>& standardInput = std::string()) {
    return testsupport::RunBesideTest(L"vqssd.exe", arguments, {standardInput});
}

std::string Narrow(const wchar_t* text) { return std::string(text, text + wcslen(text)); }

// ---- The sealed copies of trusted drives -------------------------------------------------------

class FixedClock final : public trust::TrustClock {
public:
    explicit FixedClock(std::uint64_t now) : now_(now) {}
    [[nodiscard]] std::uint64_t Now() const override { return now_; }

private:
    std::uint64_t now_;
};

// How a drive is trusted before the command: not, with a copy sealed now, with one whose last
// typed unlock was 31 days ago (the time is sealed inside the copy, so the test seals it with a
// clock set back), or with bytes that are no sealed copy at all.
enum class Kept { No, Fresh, Old, Damaged };

void KeepCopy(const wchar_t* serial, Kept kept, const char* password) {
    const std::string key = Narrow(serial);
    if (kept == Kept::No) {
        return;
    }
    if (kept == Kept::Damaged) {
        const std::wstring name = trust::SealedValueName(key).value_or(L"");
        const BYTE bytes[] = {1, 2, 3, 4, 5, 6, 7, 8};
        ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, trust::DefaultStoreLocation().path.c_str(), name.c_str(),
                                    REG_BINARY, bytes, sizeof bytes),
                  ERROR_SUCCESS);
        return;
    }
    const trust::SystemTrustClock now;
    const std::uint64_t sealedAt = kept == Kept::Old ? now.Now() - 31 * trust::kClockUnitsPerDay : now.Now();
    const trust::TrustedPasswords store(trust::DefaultStoreLocation(), std::make_shared<FixedClock>(sealedAt));
    PasswordField field;
    ASSERT_TRUE(field.Assign(password));
    ASSERT_EQ(store.Store(key, field), static_cast<DWORD>(ERROR_SUCCESS));
}

// The drive's copy as the tool would read it now: whether it opens, to which password, and
// whether the password is to be typed instead this time.
struct KeptCopy {
    trust::SealedCopy::State state = trust::SealedCopy::State::None;
    std::string password;
    bool due = false;
};

KeptCopy ReadKeptCopy(const wchar_t* serial) {
    const trust::TrustedPasswords store;
    PasswordField field;
    const trust::SealedCopy copy = store.Load(Narrow(serial), field);
    KeptCopy kept;
    kept.state = copy.state;
    if (copy.state == trust::SealedCopy::State::Opened) {
        kept.password = field.bytes;
        kept.due = store.TypedUnlockDue(copy);
    }
    field.Clear();
    return kept;
}

class ToolTest : public ::testing::Test {
protected:
    // The tool runs as this process's account: its store is this process's. No test leaves a
    // copy behind for the next.
    void SetUp() override { ASSERT_EQ(trust::TrustedPasswords().ForgetAll(), static_cast<DWORD>(ERROR_SUCCESS)); }
    void TearDown() override { (void)trust::TrustedPasswords().ForgetAll(); }

    // A drive in a state, with letters; its password (when it has one) is `password`.
    void Plug(const wchar_t* serial, const wchar_t* letters, Start start, const char* password) {
        std::wstring options = letters;
        if (start != Start::NoPassword) {
            options += L" --password " + std::wstring(password, password + strlen(password));
            if (start == Start::Locked) options += L" --locked";
        }
        ASSERT_TRUE(drives_.AddAndPlug(serial, options)) << Narrow(serial);
    }
    void PlugFirst(Start start) { Plug(kFirst, L"--disk-letter E --cd-letter F", start, kFirstPassword); }
    void PlugSecond(Start start) { Plug(kSecond, L"--disk-letter G --cd-letter H", start, kSecondPassword); }
    bool Verifies(const wchar_t* serial, const std::string& password) const {
        return drives_.Run(L"verify " + std::wstring(serial) + L" " + std::wstring(password.begin(), password.end())) == 0;
    }

    // "vqssd unlock E:" given the right password, started while the first drive answers an unlock
    // kSlowLoginMs late; returned once the drive has received the login, so that the unlock holds
    // the drive from then until the drive answers.
    testsupport::CapturedRun StartSlowUnlock() {
        EXPECT_EQ(drives_.Run(std::wstring(L"delay ") + kFirst + L" AP_Login " + std::to_wstring(kSlowLoginMs)), 0);
        testsupport::CapturedRun unlock = testsupport::StartBesideTest(
            L"vqssd.exe", {"unlock", "E:", "--password-stdin"}, {std::string(kFirstPassword) + "\n"});
        EXPECT_TRUE(testsupport::WaitFor([&] { return drives_.LoginAttempts(kFirst) > 0 || !unlock.Running(); },
                                         kReachMs))
            << "the unlock never reached the drive";
        return unlock;
    }

    EmulatorDrives drives_{L"tool"};
};

// The line of the person's form of status that names the drive; empty when none does.
std::string StatusLine(const std::string& status, const std::string& key) {
    std::size_t start = 0;
    while (start < status.size()) {
        std::size_t end = status.find('\n', start);
        if (end == std::string::npos) end = status.size();
        if (status.compare(start, key.size(), key) == 0) {
            return status.substr(start, end - start);
        }
        start = end + 1;
    }
    return {};
}

// One command on one drive: the drive's state before, the command line and standard input; the
// exit code, the state afterwards, a password the drive then holds, and a text the tool says.
struct CommandCase {
    const char* name;
    Start start;
    std::vector<std::string> arguments;
    std::string input;
    int exitCode;
    const char* stateAfter;  // as "bridgesim list" shows it
    const char* holds;       // a password the drive verifies afterwards, or null
    const char* says;        // a text in standard output or error, or null
    // The drive trusted on this computer before (a copy of `keptPassword`), and the password its
    // copy opens to afterwards (null: no copy is left), typed instead this time or not.
    Kept kept = Kept::No;
    const char* keptPassword = nullptr;
    const char* keptAfter = nullptr;
    bool dueAfter = false;
    bool keptUnreadable = false;  // a copy that cannot be opened here stays as it was
    // An entry of the bridge library that fails once for the drive during the command, or null.
    const char* failing = nullptr;
};

const CommandCase kCommandCases[] = {
    {"unlock", Start::Locked, {"unlock", "E:", "--password-stdin"}, "first123\r\n", 0, "unlocked", "first123",
     "The drive E: (CLITOOL00001) is unlocked."},
    {"unlock by key", Start::Locked, {"unlock", "clitool00001", "--password-stdin"}, "first123\n", 0, "unlocked",
     nullptr, nullptr},
    {"the one drive", Start::Locked, {"unlock", "--password-stdin"}, "first123\n", 0, "unlocked", nullptr, nullptr},
    {"wrong password", Start::Locked, {"unlock", "E:", "--password-stdin"}, "first124\n", 3, "locked", "first123",
     "Wrong password"},
    {"unlock an open drive", Start::Unlocked, {"unlock", "E:", "--password-stdin"}, "", 0, "unlocked", nullptr, nullptr},
    {"unlock a drive without password", Start::NoPassword, {"unlock", "E:", "--password-stdin"}, "x\n", 5,
     "no-password", nullptr, "is not locked"},
    {"password over 31 bytes", Start::Locked, {"unlock", "E:", "--password-stdin"},
     "abcdefghijklmnopqrstuvwxyz0123456\n", 5, "locked", "first123", "This password cannot be used"},
    {"empty password", Start::Locked, {"unlock", "E:", "--password-stdin"}, "\n", 5, "locked", nullptr,
     "No password was given"},
    {"no console and no --password-stdin", Start::Locked, {"unlock", "E:"}, "first123\n", 1, "locked", nullptr,
     "--password-stdin"},
    {"set", Start::NoPassword, {"set-password", "E:", "--password-stdin"}, "newpass7\n", 0, "locked", "newpass7",
     "has a password now"},
    {"set, more than the window's 12 characters", Start::NoPassword, {"set-password", "E:", "--password-stdin"},
     "abcdefghijklm\n", 5, "no-password", nullptr, "This password cannot be used"},
    {"set, a character the window cuts", Start::NoPassword, {"set-password", "E:", "--password-stdin"},
     "abc def\n", 5, "no-password", nullptr, "This password cannot be used"},
    {"set on a drive with a password", Start::Unlocked, {"set-password", "E:", "--password-stdin"}, "newpass7\n", 5,
     "unlocked", "first123", "already has a password"},
    {"change", Start::Unlocked, {"change-password", "E:", "--password-stdin"}, "first123\nchanged9\n", 0, "unlocked",
     "changed9", "was changed"},
    {"change with a wrong current password", Start::Unlocked, {"change-password", "E:", "--password-stdin"},
     "first124\nchanged9\n", 3, "unlocked", "first123", "could not be changed"},
    {"change a locked drive", Start::Locked, {"change-password", "E:", "--password-stdin"}, "first123\nchanged9\n",
     5, "locked", "first123", "is not unlocked"},
    {"remove", Start::Unlocked, {"remove-password", "E:"}, "", 0, "no-password", nullptr, "has no password now"},
    {"remove from a locked drive", Start::Locked, {"remove-password", "E:"}, "", 5, "locked", "first123",
     "is not unlocked"},
    // E: leads to a folder here, not to a volume device: nothing is reset (ToolLockTests locks
    // a drive whose volume opens).
    {"lock a volume that does not open", Start::Unlocked, {"lock", "E:"}, "", 6, "unlocked", "first123",
     "could not be locked"},
    {"lock a locked drive", Start::Locked, {"lock", "E:"}, "", 0, "locked", "first123", "is already locked"},
    {"lock a locked drive as json", Start::Locked, {"lock", "E:", "--json"}, "", 0, "locked", "first123",
     "is already locked"},
    {"force with another command", Start::Unlocked, {"unlock", "E:", "--force"}, "", 1, "unlocked", "first123",
     "Not understood: --force"},
    {"lock a drive without password", Start::NoPassword, {"lock", "E:"}, "", 5, "no-password", nullptr,
     "is not unlocked"},
    {"password as an argument", Start::Locked, {"unlock", "E:", "first123"}, "", 1, "locked", nullptr,
     "--password-stdin"},
    {"password as an option", Start::Locked, {"unlock", "E:", "--password", "first123"}, "", 1, "locked", nullptr,
     "type it at the prompt"},
    {"password as an option with its value", Start::NoPassword, {"set-password", "--new-password=abc"}, "", 1,
     "no-password", nullptr, "--password-stdin"},
    {"no such letter", Start::Locked, {"unlock", "Q:", "--password-stdin"}, "first123\n", 2, "locked", nullptr,
     "No attached drive has the letter or identity key Q:"},
    {"no such key", Start::Locked, {"unlock", "CLITOOL00009", "--password-stdin"}, "first123\n", 2, "locked",
     nullptr, "No attached drive has the letter or identity key given"},
    {"no such key for a command without a password", Start::Locked, {"lock", "CLITOOL00009"}, "", 2, "locked",
     nullptr, "CLITOOL00009"},
    {"unknown command", Start::Locked, {"open", "E:"}, "", 1, "locked", nullptr, "Not understood: open"},
    // Drives trusted on this computer. The sealed copy is used only with --trusted, in place of a
    // password; it follows the drive through the tool's operations as through the window's.
    {"unlock with the kept password", Start::Locked, {"unlock", "--trusted", "E:"}, "", 0, "unlocked", nullptr,
     "The drive E: (CLITOOL00001) is unlocked with the password kept on this computer.", Kept::Fresh, "first123", "first123",
     false},
    {"trusted without a kept password", Start::Locked, {"unlock", "E:", "--trusted"}, "first123\n", 5, "locked",
     "first123", "No password is kept on this computer for the drive E: (CLITOOL00001):"},
    {"kept password that no longer opens", Start::Locked, {"unlock", "--trusted"}, "", 3, "locked", "first123",
     "no longer unlocks the drive E: (CLITOOL00001) and was removed", Kept::Fresh, "first124", nullptr, false},
    {"kept copy that does not open here", Start::Locked, {"unlock", "--trusted", "E:"}, "", 5, "locked", "first123",
     "could not be used for the drive E: (CLITOOL00001) this time; it is still kept", Kept::Damaged, nullptr, nullptr, false, true},
    {"kept password 30 days old", Start::Locked, {"unlock", "--trusted", "E:"}, "", 5, "locked", "first123",
     "once every 30 days", Kept::Old, "first123", "first123", true},
    {"typed unlock starts the 30 days again", Start::Locked, {"unlock", "E:", "--password-stdin"}, "first123\n", 0,
     "unlocked", nullptr, nullptr, Kept::Old, "first123", "first123", false},
    {"plain unlock never uses the kept password", Start::Locked, {"unlock", "E:"}, "", 1, "locked", nullptr,
     "--password-stdin", Kept::Fresh, "first123", "first123", false},
    {"plain unlock given no password", Start::Locked, {"unlock", "E:", "--password-stdin"}, "", 5, "locked", nullptr,
     "No password was given", Kept::Fresh, "first123", "first123", false},
    {"wrong typed password keeps the copy", Start::Locked, {"unlock", "E:", "--password-stdin"}, "first124\n", 3,
     "locked", "first123", "Wrong password", Kept::Fresh, "first123", "first123", false},
    {"change seals the new password", Start::Unlocked, {"change-password", "E:", "--password-stdin"},
     "first123\nchanged9\n", 0, "unlocked", "changed9", "was changed", Kept::Fresh, "first123", "changed9", false},
    {"remove deletes the kept password", Start::Unlocked, {"remove-password", "E:"}, "", 0, "no-password", nullptr,
     "has no password now", Kept::Fresh, "first123", nullptr, false},
    {"forget", Start::Locked, {"forget", "E:"}, "", 0, "locked", "first123",
     "The password of the drive E: (CLITOOL00001) is no longer kept on this computer.", Kept::Fresh, "first123", nullptr, false},
    {"forget without a kept password", Start::Locked, {"forget", "E:"}, "", 0, "locked", "first123",
     "No password was kept on this computer for the drive E: (CLITOOL00001), so there is nothing to forget."},
    {"trusted with another command", Start::Unlocked, {"lock", "E:", "--trusted"}, "", 1, "unlocked", "first123",
     "Not understood: --trusted", Kept::Fresh, "first123", "first123", false},
    // The password is set or removed but the chip does not restart: a failure, told as such, and
    // the drive shown as it is now (set: open with its new password until it restarts).
    {"set, the drive does not restart", Start::NoPassword, {"set-password", "E:", "--password-stdin", "--json"},
     "newpass7\n", 6, "unlocked", "newpass7", "did not restart: unplug it and plug it in again", Kept::No, nullptr,
     nullptr, false, false, "JMChipRstEx"},
    {"remove, the drive does not restart", Start::Unlocked, {"remove-password", "E:", "--json"}, "", 6,
     "no-password", nullptr, "did not restart: unplug it and plug it in again", Kept::Fresh, "first123", nullptr,
     false, false, "JMChipRstEx"},
};

// A failed case is named by its name, not by its bytes.
void PrintTo(const CommandCase& step, std::ostream* out) { *out << step.name; }

class ToolCommandTest : public ToolTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(ToolCommandTest, ExitCodeStateAndText) {
    const CommandCase& step = GetParam();
    PlugFirst(step.start);
    KeepCopy(kFirst, step.kept, step.keptPassword);
    if (step.failing != nullptr) {
        ASSERT_EQ(drives_.Run(std::wstring(L"fail ") + kFirst + L" " + testsupport::Wide(step.failing) + L" 1"), 0);
    }
    const testsupport::ProcessResult run = Tool(step.arguments, step.input);
    EXPECT_EQ(run.exitCode, static_cast<DWORD>(step.exitCode)) << run.output << run.errors;
    EXPECT_EQ(drives_.PasswordState(kFirst), step.stateAfter);
    if (std::find(step.arguments.begin(), step.arguments.end(), "--json") != step.arguments.end()) {
        // The JSON form names the drive as the drive itself is afterwards.
        const Json result = ParseJson(run.output);
        EXPECT_EQ(result.at("exitCode").get<double>(), step.exitCode) << run.output;
        EXPECT_EQ(result.at("drive").at("state").get<std::string>(), step.stateAfter) << run.output;
    }
    EXPECT_TRUE(drives_.Attached(kFirst));
    if (step.holds != nullptr) {
        EXPECT_TRUE(Verifies(kFirst, step.holds)) << step.holds;
    }
    if (step.says != nullptr) {
        EXPECT_NE((run.output + run.errors).find(step.says), std::string::npos) << run.output << run.errors;
    }
    const KeptCopy kept = ReadKeptCopy(kFirst);
    if (step.keptUnreadable) {
        EXPECT_EQ(kept.state, trust::SealedCopy::State::Unreadable) << "the copy is kept";
    } else if (step.keptAfter == nullptr) {
        EXPECT_EQ(kept.state, trust::SealedCopy::State::None) << "no copy is left, none is made";
    } else {
        EXPECT_EQ(kept.state, trust::SealedCopy::State::Opened);
        EXPECT_EQ(kept.password, step.keptAfter);
        EXPECT_EQ(kept.due, step.dueAfter);
    }
    // A password the person gave never shows in what the tool prints.
    for (const char* secret : {kFirstPassword, "first124", "newpass7", "changed9"}) {
        EXPECT_EQ((run.output + run.errors).find(secret), std::string::npos) << secret;
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, ToolCommandTest, ::testing::ValuesIn(kCommandCases),
                         [](const ::testing::TestParamInfo<CommandCase>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c != '\0'; ++c) {
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             }
                             return name;
                         });

// What may be a password, in the drive's place or as an option's value, is refused and never
// shown, and the drive is not touched.
TEST_F(ToolTest, PasswordLikeArgumentsAreRefusedWithoutEcho) {
    const struct {
        std::vector<std::string> arguments;
        std::string input;
        int exitCode;
        const char* says;
    } cases[] = {
        {{"unlock", "inj123"}, "", 2, "it is not repeated here"},
        {{"unlock", "hunter2", "--password-stdin"}, "first123\n", 2, "it is not repeated here"},
        {{"set-password", "hunter2", "--password-stdin"}, "newpass7\n", 2, "it is not repeated here"},
        {{"unlock", "-pw:hunter2"}, "", 1, "type it at the prompt"},
        {{"unlock", "--pass=hunter2"}, "", 1, "type it at the prompt"},
        {{"unlock", "/p:hunter2"}, "", 1, "type it at the prompt"},
        {{"change-password", "E:", "--pwd=hunter2"}, "", 1, "type it at the prompt"},
        {{"unlock", "E:", "--colour=hunter2"}, "", 1, "Not understood: an option this command does not take"},
        {{"unlock", "E:", "/Hunter2"}, "", 1, "Not understood: an option this command does not take"},
        {{"status", "--colour=hunter2"}, "", 1, "Not understood: --colour."},
    };
    PlugFirst(Start::Locked);
    for (const auto& step : cases) {
        std::string line;
        for (const std::string& argument : step.arguments) line += argument + " ";
        SCOPED_TRACE(line);
        const testsupport::ProcessResult run = Tool(step.arguments, step.input);
        EXPECT_EQ(run.exitCode, static_cast<DWORD>(step.exitCode)) << run.output << run.errors;
        EXPECT_NE((run.output + run.errors).find(step.says), std::string::npos) << run.output << run.errors;
        EXPECT_EQ((run.output + run.errors).find("hunter2"), std::string::npos) << run.output << run.errors;
        EXPECT_EQ((run.output + run.errors).find("inj123"), std::string::npos) << run.output << run.errors;
        EXPECT_EQ(drives_.PasswordState(kFirst), "locked");
    }
    // A letter is no password: it is named.
    const testsupport::ProcessResult letter = Tool({"unlock", "Q:", "--password-stdin"}, "first123\n");
    EXPECT_NE((letter.output + letter.errors).find("identity key Q:"), std::string::npos) << letter.output;
}

// Two drives: a letter names one of them, and only that one changes; without a name the tool
// names both and does nothing.
TEST_F(ToolTest, TwoDrivesAndALetter) {
    PlugFirst(Start::Locked);
    PlugSecond(Start::Locked);
    const testsupport::ProcessResult unnamed = Tool({"unlock", "--password-stdin"}, "second45\n");
    EXPECT_EQ(unnamed.exitCode, 1u) << unnamed.output << unnamed.errors;
    EXPECT_NE(unnamed.errors.find("E: (CLITOOL00001), G: (CLITOOL00002)"), std::string::npos) << unnamed.errors;

    const testsupport::ProcessResult named = Tool({"unlock", "h:", "--password-stdin", "--json"}, "second45\n");
    EXPECT_EQ(named.exitCode, 0u) << named.output << named.errors;
    EXPECT_EQ(drives_.PasswordState(kSecond), "unlocked");
    EXPECT_EQ(drives_.PasswordState(kFirst), "locked");
    const Json result = ParseJson(named.output);
    EXPECT_EQ(result.at("command").get<std::string>(), "unlock");
    EXPECT_EQ(result.at("result").get<std::string>(), "success");
    EXPECT_EQ(result.at("exitCode").get<double>(), 0);
    EXPECT_EQ(result.at("drive").at("key").get<std::string>(), "CLITOOL00002");
    EXPECT_EQ(result.at("drive").at("state").get<std::string>(), "unlocked");
}

// status --json: one object per drive with its key, letters, state, whether it is trusted on this
// computer and its space; the same form for no drive at all.
TEST_F(ToolTest, StatusAsJson) {
    const Json none = ParseJson(Tool({"status", "--json"}).output);
    EXPECT_EQ(none.at("drives").size(), 0u);

    PlugFirst(Start::Unlocked);
    PlugSecond(Start::Locked);
    KeepCopy(kSecond, Kept::Fresh, kSecondPassword);
    const testsupport::ProcessResult run = Tool({"status", "--json"});
    EXPECT_EQ(run.exitCode, 0u) << run.errors;
    const Json status = ParseJson(run.output);
    EXPECT_EQ(status.at("command").get<std::string>(), "status");
    EXPECT_EQ(status.at("result").get<std::string>(), "success");
    EXPECT_EQ(status.at("exitCode").get<double>(), 0);
    const Json& listed = status.at("drives");
    ASSERT_EQ(listed.size(), 2u) << run.output;
    EXPECT_EQ(listed[0].at("key").get<std::string>(), "CLITOOL00001");
    EXPECT_EQ(listed[0].at("state").get<std::string>(), "unlocked");
    EXPECT_EQ(listed[0].at("trusted").get<bool>(), false);
    ASSERT_EQ(listed[0].at("letters").size(), 2u);
    EXPECT_EQ(listed[0].at("letters")[0].get<std::string>(), "E");
    EXPECT_EQ(listed[0].at("letters")[1].get<std::string>(), "F");
    // E: leads to a folder of the build's file system (run-with-volumes.sh): its space is known.
    ASSERT_FALSE(listed[0].at("totalBytes").is_null()) << run.output;
    EXPECT_GT(listed[0].at("totalBytes").get<double>(), 0);
    EXPECT_GE(listed[0].at("totalBytes").get<double>(), listed[0].at("freeBytes").get<double>());
    EXPECT_EQ(listed[1].at("key").get<std::string>(), "CLITOOL00002");
    EXPECT_EQ(listed[1].at("state").get<std::string>(), "locked");
    EXPECT_EQ(listed[1].at("letters")[0].get<std::string>(), "G");
    EXPECT_EQ(listed[1].at("trusted").get<bool>(), true);

    // The person's form names the same, and marks the trusted drive only.
    const testsupport::ProcessResult text = Tool({"status"});
    EXPECT_NE(text.output.find("CLITOOL00001  E: F:  unlocked"), std::string::npos) << text.output;
    EXPECT_EQ(text.output.find("trusted on this computer"), text.output.rfind("trusted on this computer"));
    EXPECT_NE(text.output.find("CLITOOL00002  G: H:  locked  trusted on this computer"), std::string::npos)
        << text.output;
    EXPECT_EQ(text.output.find("CLITOOL00001  E: F:  unlocked  trusted"), std::string::npos) << text.output;

    // Forgotten, the drive is no longer trusted; a second forget is no error.
    const Json forgotten = ParseJson(Tool({"forget", "G:", "--json"}).output);
    EXPECT_EQ(forgotten.at("result").get<std::string>(), "success");
    EXPECT_EQ(forgotten.at("drive").at("trusted").get<bool>(), false);
    EXPECT_FALSE(trust::TrustedPasswords().IsTrusted("CLITOOL00002"));
    EXPECT_EQ(Tool({"forget", "G:"}).exitCode, 0u);
}

// auto-lock on|off writes the computer's setting, which the service reads; status shows it, in
// the person's form and as JSON.
TEST_F(ToolTest, AutoLockTurnsTheComputersSettingOnAndOff) {
    (void)::RegDeleteTreeW(HKEY_LOCAL_MACHINE, auto_lock::kSettingsKeyPath);
    const testsupport::ProcessResult shownRun = Tool({"auto-lock", "--json"});
    const Json shown = ParseJson(shownRun.output);
    EXPECT_EQ(shown.at("schemaVersion"), 1);
    EXPECT_EQ(shown.at("command"), "auto-lock");
    EXPECT_EQ(shown.at("result"), "success");
    EXPECT_TRUE(shown.at("reason").is_null()) << shownRun.output;
    EXPECT_TRUE(shown.at("drive").is_null());
    EXPECT_EQ(shown.at("autoLock"), false) << "off unless turned on";
    EXPECT_EQ(shown.at("setByOrganisation"), false);

    const testsupport::ProcessResult on = Tool({"auto-lock", "on"});
    EXPECT_EQ(on.exitCode, 0u) << on.errors;
    EXPECT_NE(on.output.find("Open drives lock when this computer locks"), std::string::npos) << on.output;
    EXPECT_TRUE(auto_lock::AutoLockSettings().LockWithComputer());
    PlugFirst(Start::Unlocked);
    const Json status = ParseJson(Tool({"status", "--json"}).output);
    EXPECT_EQ(status.at("autoLock"), true);
    const testsupport::ProcessResult text = Tool({"status"});
    EXPECT_NE(text.output.find("Open drives lock when this computer locks"), std::string::npos) << text.output;

    const testsupport::ProcessResult offRun = Tool({"auto-lock", "OFF", "/json"});
    const Json off = ParseJson(offRun.output);
    EXPECT_EQ(off.at("exitCode"), 0) << offRun.output;
    EXPECT_EQ(off.at("autoLock"), false);
    EXPECT_FALSE(auto_lock::AutoLockSettings().LockWithComputer());
    const testsupport::ProcessResult maybe = Tool({"auto-lock", "maybe", "--json"});
    EXPECT_EQ(maybe.exitCode, 1u) << "usage";
    EXPECT_EQ(ParseJson(maybe.output).at("reason"), "extraArgument") << maybe.output;
    (void)::RegDeleteTreeW(HKEY_LOCAL_MACHINE, auto_lock::kSettingsKeyPath);
}

// While the organisation's policy decides the lock with the computer, auto-lock on|off is refused
// in both forms and the setting stays as it was; shown, the policy's value counts.
TEST_F(ToolTest, AutoLockIsRefusedWhileThePolicyDecidesIt) {
    const struct {
        DWORD policy;
        bool setting;
        const char* choice;
    } cases[] = {
        {1, false, "on"},
        {1, false, "off"},
        {0, true, "on"},
        {0, true, "off"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("policy ") + std::to_string(c.policy) + ", auto-lock " + c.choice);
        testsupport::OrganisationPolicyValues policies;
        ASSERT_TRUE(policies.Set(L"LockWhenComputerLocks", c.policy));
        ASSERT_EQ(auto_lock::AutoLockSettings().SetLockWithComputer(c.setting), static_cast<DWORD>(ERROR_SUCCESS));

        const testsupport::ProcessResult text = Tool({"auto-lock", c.choice});
        EXPECT_EQ(text.exitCode, 5u) << text.output << text.errors;
        EXPECT_TRUE(text.output.empty()) << text.output;
        EXPECT_NE(text.errors.find("is set by your organisation"), std::string::npos) << text.errors;
        const testsupport::ProcessResult json = Tool({"auto-lock", c.choice, "--json"});
        EXPECT_EQ(json.exitCode, 5u) << json.output << json.errors;
        const Json refused = ParseJson(json.output);
        EXPECT_EQ(refused.at("result"), "refused") << json.output;
        EXPECT_EQ(refused.at("reason"), "policy") << json.output;
        EXPECT_EQ(refused.at("autoLock"), c.policy == 1) << json.output;
        EXPECT_EQ(refused.at("setting"), c.setting) << json.output;
        EXPECT_EQ(refused.at("setByOrganisation"), true) << json.output;
        EXPECT_EQ(auto_lock::AutoLockSettings().LockWithComputer(), c.setting) << "the setting is not written";

        const testsupport::ProcessResult shown = Tool({"auto-lock"});
        EXPECT_EQ(shown.exitCode, 0u) << shown.errors;
        EXPECT_NE(shown.output.find(c.policy == 1 ? "Open drives lock when" : "Open drives stay open when"),
                  std::string::npos)
            << shown.output;
        EXPECT_NE(shown.output.find("Set by your organisation: "), std::string::npos) << shown.output;
        EXPECT_EQ(ParseJson(Tool({"status", "--json"}).output).at("autoLock"), c.policy == 1);
    }
    (void)::RegDeleteTreeW(HKEY_LOCAL_MACHINE, auto_lock::kSettingsKeyPath);
}

// The copies this account keeps, listed with or without their drive; a lost drive's copy is
// forgotten by its identity key in full, and a key that finds no copy is not repeated.
TEST_F(ToolTest, TrustedListsTheCopiesAndForgetNeedsNoDrive) {
    const auto today = [] {
        SYSTEMTIME now{};
        ::GetSystemTime(&now);
        char text[16] = {};
        std::snprintf(text, sizeof text, "%04u-%02u-%02u", now.wYear, now.wMonth, now.wDay);
        return std::string(text);
    };
    EXPECT_EQ(Tool({"trusted"}).output, "No drive's password is kept on this computer for this account.\n");
    const std::string before = today();
    PlugFirst(Start::Locked);
    KeepCopy(kFirst, Kept::Fresh, kFirstPassword);
    KeepCopy(L"CLILOST00007", Kept::Old, "lost1234");
    KeepCopy(L"CLIBROKEN001", Kept::Damaged, nullptr);

    const testsupport::ProcessResult run = Tool({"trusted", "--json"});
    const std::string after = today();
    ASSERT_EQ(run.exitCode, 0u) << run.errors;
    const Json listed = ParseJson(run.output);
    EXPECT_EQ(listed.at("schemaVersion"), 1);
    EXPECT_EQ(listed.at("command"), "trusted");
    EXPECT_EQ(listed.at("result"), "success");
    EXPECT_TRUE(listed.at("reason").is_null()) << run.output;
    std::map<std::string, Json> copies;
    for (const Json& copy : listed.at("copies")) {
        copies[copy.at("key").get<std::string>()] = copy;
    }
    ASSERT_EQ(copies.size(), 3u) << run.output;
    const Json& attached = copies.at("CLITOOL00001");
    EXPECT_EQ(attached.at("attached"), true);
    EXPECT_EQ(attached.at("letters"), Json::array({"E", "F"}));
    EXPECT_EQ(attached.at("opens"), true);
    EXPECT_EQ(attached.at("lockedHere"), false);
    const std::string typed = attached.at("lastTypedUnlock").get<std::string>();
    EXPECT_TRUE(typed.rfind(before, 0) == 0 || typed.rfind(after, 0) == 0) << typed;
    EXPECT_EQ(typed.size(), 20u) << typed;
    const Json& lost = copies.at("CLILOST00007");
    EXPECT_EQ(lost.at("attached"), false);
    EXPECT_EQ(lost.at("letters").size(), 0u);
    EXPECT_LT(lost.at("lastTypedUnlock").get<std::string>(), typed) << "sealed 31 days ago";
    const Json& broken = copies.at("CLIBROKEN001");
    EXPECT_EQ(broken.at("opens"), false);
    EXPECT_TRUE(broken.at("lastTypedUnlock").is_null());
    EXPECT_EQ(run.output.find("first123"), std::string::npos);
    EXPECT_EQ(run.output.find("lost1234"), std::string::npos);

    const testsupport::ProcessResult text = Tool({"trusted"});
    const std::string attachedLine = StatusLine(text.output, "CLITOOL00001");
    const std::string attachedAs = "  attached as E:";  // by its data letter: the line starts with the key
    EXPECT_TRUE(attachedLine.size() > attachedAs.size() &&
                attachedLine.compare(attachedLine.size() - attachedAs.size(), attachedAs.size(), attachedAs) == 0)
        << text.output;
    EXPECT_NE(StatusLine(text.output, "CLILOST00007").find("password last typed "), std::string::npos) << text.output;
    EXPECT_NE(StatusLine(text.output, "CLILOST00007").find("not attached"), std::string::npos) << text.output;
    EXPECT_NE(StatusLine(text.output, "CLIBROKEN001").find("cannot be opened on this computer now"), std::string::npos)
        << text.output;

    // A lost drive's copy goes by its key, in either letter case; the others stay.
    const testsupport::ProcessResult forgotten = Tool({"forget", "clilost00007"});
    EXPECT_EQ(forgotten.exitCode, 0u) << forgotten.errors;
    EXPECT_NE(forgotten.output.find("The password of the drive CLILOST00007 is no longer kept on this computer."),
              std::string::npos)
        << forgotten.output;
    EXPECT_EQ(ReadKeptCopy(L"CLILOST00007").state, trust::SealedCopy::State::None);
    EXPECT_EQ(ReadKeptCopy(kFirst).state, trust::SealedCopy::State::Opened);
    EXPECT_TRUE(trust::TrustedPasswords().IsTrusted("CLIBROKEN001"));
    const Json damaged = ParseJson(Tool({"forget", "CLIBROKEN001", "--json"}).output);
    EXPECT_EQ(damaged.at("result"), "success");
    EXPECT_TRUE(damaged.at("reason").is_null());
    EXPECT_TRUE(damaged.at("drive").is_null());
    EXPECT_EQ(damaged.at("forgotten"), Json::array({"CLIBROKEN001"}));
    EXPECT_FALSE(trust::TrustedPasswords().IsTrusted("CLIBROKEN001"));

    // No copy under what was given: success, and the words are not repeated (a password typed in
    // the wrong place); a letter names an attached drive only.
    const testsupport::ProcessResult none = Tool({"forget", "hunter2secret", "--json"});
    EXPECT_EQ(none.exitCode, 0u) << none.errors;
    const Json nothing = ParseJson(none.output);
    EXPECT_EQ(nothing.at("reason"), "nothingToForget") << none.output;
    EXPECT_TRUE(nothing.at("forgotten").empty()) << none.output;
    EXPECT_NE(none.errors.find("under the identity key given: nothing to forget"), std::string::npos) << none.errors;
    EXPECT_EQ((none.output + none.errors).find("hunter2secret"), std::string::npos);
    EXPECT_EQ(Tool({"forget", "Q:"}).exitCode, 2u);
    EXPECT_EQ(Tool({"trusted", "hunter2secret"}).exitCode, 1u);
    EXPECT_EQ((Tool({"trusted", "hunter2secret"}).errors).find("hunter2secret"), std::string::npos);
    EXPECT_EQ(ParseJson(Tool({"trusted", "--json"}).output).at("copies").size(), 1u);
}

// A changed password is sealed anew: after the drive is locked again, unlock --trusted opens it
// with the new password, and the drive object says it is still trusted.
TEST_F(ToolTest, ChangedPasswordUnlocksFromItsNewCopy) {
    PlugFirst(Start::Unlocked);
    KeepCopy(kFirst, Kept::Fresh, kFirstPassword);
    const testsupport::ProcessResult changed =
        Tool({"change-password", "E:", "--password-stdin", "--json"}, "first123\nchanged9\n");
    ASSERT_EQ(changed.exitCode, 0u) << changed.output << changed.errors;
    EXPECT_EQ(ParseJson(changed.output).at("drive").at("trusted").get<bool>(), true);
    ASSERT_EQ(drives_.Run(std::wstring(L"lock ") + kFirst), 0);
    ASSERT_EQ(drives_.PasswordState(kFirst), "locked");

    const testsupport::ProcessResult unlocked = Tool({"unlock", "--trusted", "E:", "--json"});
    ASSERT_EQ(unlocked.exitCode, 0u) << unlocked.output << unlocked.errors;
    const Json result = ParseJson(unlocked.output);
    EXPECT_EQ(result.at("drive").at("state").get<std::string>(), "unlocked");
    EXPECT_EQ(result.at("drive").at("trusted").get<bool>(), true);
    EXPECT_EQ(drives_.PasswordState(kFirst), "unlocked");
    EXPECT_TRUE(Verifies(kFirst, "changed9"));
}

// Two programs on one drive: while an unlock waits for the drive's answer, a reset of the same
// drive is refused at once with the in-use code and erases nothing, and status marks that drive,
// and only it, as in use; the unlock then ends as it would have alone, and nobody uses the drive.
TEST_F(ToolTest, ACommandOnADriveAnotherProgramUsesIsRefusedAtOnce) {
    PlugFirst(Start::Locked);
    PlugSecond(Start::Locked);
    const std::wstring drive = drives_.folder() + L"\\drives\\" + kFirst;
    ASSERT_TRUE(testsupport::WriteTestFile(drive + L"\\disk.locked\\kept.txt", "kept"));
    testsupport::CapturedRun unlock = StartSlowUnlock();
    ASSERT_TRUE(unlock.Running()) << unlock.Finish().errors;

    // The reset beside a look at the drives. The looks come one after the other: a look takes
    // each drive's gate for an instant, so two at once could each see the other.
    testsupport::CapturedRun reset = testsupport::StartBesideTest(
        L"vqssd.exe", {"reset", "E:", "--confirm", "CLITOOL00001", "--json"}, {std::string()});
    const testsupport::ProcessResult shown = Tool({"status"});
    const testsupport::ProcessResult listed = Tool({"status", "--json"});
    const testsupport::ProcessResult refused = reset.Finish();
    EXPECT_TRUE(unlock.Running()) << "the others were answered without waiting for the unlock";

    EXPECT_EQ(refused.exitCode, 4u) << refused.output << refused.errors;
    EXPECT_NE(refused.errors.find("The drive E: (CLITOOL00001) is in use by another program: nothing was done."),
              std::string::npos)
        << refused.errors;
    const Json refusal = ParseJson(refused.output);
    EXPECT_EQ(refusal.at("result").get<std::string>(), "drive-in-use");
    EXPECT_EQ(refusal.at("drive").at("state").get<std::string>(), "locked");
    EXPECT_EQ(shown.exitCode, 0u) << shown.errors;
    EXPECT_NE(StatusLine(shown.output, "CLITOOL00001").find("  in use by another program"), std::string::npos)
        << shown.output;
    EXPECT_FALSE(StatusLine(shown.output, "CLITOOL00002").empty()) << shown.output;
    EXPECT_EQ(StatusLine(shown.output, "CLITOOL00002").find("in use"), std::string::npos) << shown.output;
    const Json meanwhile = ParseJson(listed.output);
    const Json& drives = meanwhile.at("drives");
    ASSERT_EQ(drives.size(), 2u) << listed.output;
    EXPECT_EQ(drives[0].at("key").get<std::string>(), "CLITOOL00001");
    EXPECT_EQ(drives[0].at("inUse").get<bool>(), true) << listed.output;
    EXPECT_EQ(drives[1].at("key").get<std::string>(), "CLITOOL00002");
    EXPECT_EQ(drives[1].at("inUse").get<bool>(), false) << listed.output;

    const testsupport::ProcessResult unlocked = unlock.Finish();
    EXPECT_EQ(unlocked.exitCode, 0u) << unlocked.output << unlocked.errors;
    EXPECT_NE(unlocked.output.find("The drive E: (CLITOOL00001) is unlocked."), std::string::npos) << unlocked.output;
    EXPECT_EQ(drives_.PasswordState(kFirst), "unlocked");
    EXPECT_TRUE(Verifies(kFirst, kFirstPassword)) << "the drive keeps its password";
    EXPECT_TRUE(testsupport::EntryExists(drive + L"\\disk\\kept.txt")) << "the drive keeps its files";
    EXPECT_EQ(drives_.PasswordState(kSecond), "locked");

    const Json after = ParseJson(Tool({"status", "--json"}).output);
    ASSERT_EQ(after.at("drives").size(), 2u);
    for (const Json& listedDrive : after.at("drives")) {
        EXPECT_EQ(listedDrive.at("inUse").get<bool>(), false) << listedDrive.at("key").get<std::string>();
    }
    EXPECT_EQ(Tool({"status"}).output.find("in use"), std::string::npos);
}

// A drive unplugged while it is being unlocked: the tool says it was unplugged, never that the
// password was wrong, and the drive is still locked with its password.
TEST_F(ToolTest, ADriveUnpluggedDuringItsUnlockWasUnpluggedNotAWrongPassword) {
    PlugFirst(Start::Locked);
    testsupport::CapturedRun unlock = StartSlowUnlock();
    ASSERT_TRUE(unlock.Running()) << unlock.Finish().errors;
    ASSERT_EQ(drives_.Run(std::wstring(L"unplug ") + kFirst), 0);

    const testsupport::ProcessResult run = unlock.Finish();
    const std::string said = run.output + run.errors;
    EXPECT_EQ(run.exitCode, 2u) << said;
    EXPECT_NE(said.find("The drive E: (CLITOOL00001) was unplugged: nothing was done to it."), std::string::npos) << said;
    EXPECT_EQ(said.find("Wrong password"), std::string::npos) << said;
    EXPECT_FALSE(drives_.Attached(kFirst));
    EXPECT_EQ(drives_.PasswordState(kFirst), "locked");
    EXPECT_TRUE(Verifies(kFirst, kFirstPassword));
}

// A failure in the JSON form: the result's name, its code, and the drive as it is.
TEST_F(ToolTest, WrongPasswordAsJson) {
    PlugFirst(Start::Locked);
    const testsupport::ProcessResult run = Tool({"--json", "unlock", "E:", "--password-stdin"}, "first124\n");
    EXPECT_EQ(run.exitCode, 3u);
    const Json result = ParseJson(run.output);
    EXPECT_EQ(result.at("result").get<std::string>(), "wrong-password");
    EXPECT_EQ(result.at("exitCode").get<double>(), 3);
    EXPECT_EQ(result.at("drive").at("state").get<std::string>(), "locked");

    const Json missing = ParseJson(Tool({"unlock", "Q:", "--json", "--password-stdin"}, "x\n").output);
    EXPECT_EQ(missing.at("result").get<std::string>(), "no-such-drive");
    EXPECT_TRUE(missing.at("drive").is_null());
}

// reset erases only with the drive's key, and only that drive: without the key (no console to
// type it at) or with another key nothing happens; with it the drive is empty, formatted and
// open, and the other drive is as it was. The erased drive's sealed copy goes with its password.
TEST_F(ToolTest, ResetNeedsTheKeyAndTouchesOnlyItsDrive) {
    PlugFirst(Start::Locked);
    PlugSecond(Start::Locked);
    KeepCopy(kFirst, Kept::Fresh, kFirstPassword);
    KeepCopy(kSecond, Kept::Fresh, kSecondPassword);
    // A file on each drive's volume (the emulator keeps a locked drive's volume apart).
    auto volumeFile = [this](const wchar_t* serial, const wchar_t* volume) {
        return drives_.folder() + L"\\drives\\" + serial + L"\\" + volume + L"\\kept.txt";
    };
    ASSERT_TRUE(testsupport::WriteTestFile(volumeFile(kFirst, L"disk.locked"), "first"));
    ASSERT_TRUE(testsupport::WriteTestFile(volumeFile(kSecond, L"disk.locked"), "second"));
    ASSERT_TRUE(testsupport::EntryExists(volumeFile(kFirst, L"disk.locked")));
    const std::string before = drives_.Output(std::wstring(L"show ") + kFirst);
    const std::string secondBefore = drives_.Output(std::wstring(L"show ") + kSecond);

    const testsupport::ProcessResult unconfirmed = Tool({"reset", "E:"});
    EXPECT_EQ(unconfirmed.exitCode, 5u) << unconfirmed.output << unconfirmed.errors;
    EXPECT_NE(unconfirmed.errors.find("--confirm"), std::string::npos) << unconfirmed.errors;
    const testsupport::ProcessResult otherKey = Tool({"reset", "E:", "--confirm", "CLITOOL00002"});
    EXPECT_EQ(otherKey.exitCode, 5u) << otherKey.output << otherKey.errors;
    EXPECT_TRUE(trust::TrustedPasswords().IsTrusted("CLITOOL00001")) << "nothing erased: the copy stays";
    EXPECT_EQ(drives_.Output(std::wstring(L"show ") + kFirst), before) << "nothing was done to the drive";
    EXPECT_TRUE(Verifies(kFirst, kFirstPassword));

    const testsupport::ProcessResult reset = Tool({"reset", "E:", "--confirm=clitool00001", "--json"});
    EXPECT_EQ(reset.exitCode, 0u) << reset.output << reset.errors;
    const Json result = ParseJson(reset.output);
    EXPECT_EQ(result.at("result").get<std::string>(), "success");
    EXPECT_EQ(result.at("drive").at("key").get<std::string>(), "CLITOOL00001");
    EXPECT_EQ(result.at("drive").at("state").get<std::string>(), "no-password");
    const std::string shown = drives_.Output(std::wstring(L"show ") + kFirst);
    EXPECT_NE(shown.find("file-system: exFAT"), std::string::npos) << shown;
    EXPECT_NE(shown.find("state: no-password"), std::string::npos) << shown;
    EXPECT_NE(shown.find("attached: yes"), std::string::npos) << shown;

    EXPECT_FALSE(testsupport::EntryExists(volumeFile(kFirst, L"disk"))) << "the reset drive is empty";
    EXPECT_FALSE(testsupport::EntryExists(volumeFile(kFirst, L"disk.locked")));

    EXPECT_EQ(drives_.Output(std::wstring(L"show ") + kSecond), secondBefore);
    EXPECT_TRUE(testsupport::EntryExists(volumeFile(kSecond, L"disk.locked"))) << "the other drive keeps its files";
    EXPECT_TRUE(Verifies(kSecond, kSecondPassword));
    // The erased drive's copy is gone with its password; the other drive is still trusted.
    EXPECT_EQ(ReadKeptCopy(kFirst).state, trust::SealedCopy::State::None);
    EXPECT_EQ(ReadKeptCopy(kSecond).password, kSecondPassword);
}

// ---- Every outcome, for a person and for a script ---------------------------------------------

// The volumes a lock works on, where the real ones cannot refuse (Wine grants a lock with files
// open, and the letters here lead to folders): each refuses its lock as Windows does while files
// are open on it, the first time or every time, and a notepad holds files on it.
enum class Volumes { System, RefuseFirstLock, RefuseEveryLock };

constexpr DWORD kHolderProcess = 4242;

class RefusingVolume final : public OpenVolume {
public:
    explicit RefusingVolume(bool& refuse, bool again) : refuse_(refuse), again_(again) {}
    DWORD Lock() override {
        const bool refused = refuse_;
        refuse_ = again_;
        return refused ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
    }
    DWORD Flush() override { return ERROR_SUCCESS; }
    DWORD Dismount() override { return ERROR_SUCCESS; }

private:
    bool& refuse_;
    bool again_;
};

class RefusingVolumes final : public VolumeAccess {
public:
    explicit RefusingVolumes(bool again) : again_(again) {}
    DWORD Open(char, std::unique_ptr<OpenVolume>& volume) override {
        volume = std::make_unique<RefusingVolume>(refuse_, again_);
        return ERROR_SUCCESS;
    }
    bool Holders(char, std::vector<VolumeHolder>& holders) override {
        holders = {VolumeHolder{kHolderProcess, L"notepad.exe"}};
        return true;
    }

private:
    bool refuse_ = true;
    bool again_;
};

// One way a command ends: the drives before (the first drive in `start`, or none; the second
// drive beside it), what is done meanwhile (a failing library entry, the drive's gate held by
// another program, a kept copy, volumes that refuse), the command line (without --json) and its
// input; the exit code, the reason word of the JSON form (null for a plain success), a text the
// person's form says, and a field the command adds to the JSON form with its value.
struct OutcomeCase {
    const char* name;
    bool plugged;
    Start start;
    std::vector<std::string> arguments;
    std::string input;
    int exitCode;
    const char* reason;
    const char* says;
    const char* failing = nullptr;  // "ENTRY COUNT"
    Kept kept = Kept::No;
    const char* keptPassword = nullptr;
    bool secondDrive = false;
    bool gateHeld = false;
    bool driveNull = false;  // JSON: the command chose no drive
    const char* stateShown = nullptr;  // JSON: the drive's state when it is not the emulator's
    const char* field = nullptr;       // JSON: a field of the command's own
    const char* fieldValue = nullptr;  // its value, as JSON
    Volumes volumes = Volumes::System;  // not the system's: the tool runs in this process
};

const OutcomeCase kOutcomeCases[] = {
    {"success", true, Start::Locked, {"unlock", "E:", "--password-stdin"}, "first123\n", 0, nullptr,
     "The drive E: (CLITOOL00001) is unlocked."},
    {"success, already open", true, Start::Unlocked, {"unlock", "E:", "--password-stdin"}, "", 0, "alreadyUnlocked",
     "is unlocked"},
    {"success, nothing to forget", true, Start::Locked, {"forget", "E:"}, "", 0, "nothingToForget",
     "nothing to forget"},
    {"usage, unknown command", true, Start::Locked, {"open", "E:"}, "", 1, "unknownCommand", "Not understood: open",
     nullptr, Kept::No, nullptr, false, false, true},
    {"usage, unknown option", true, Start::Locked, {"status", "/verbose"}, "", 1, "unknownOption",
     "Not understood: /verbose"},
    {"usage, unknown option beside a password", true, Start::Locked, {"unlock", "E:", "/Hunter2"}, "", 1,
     "unknownOption", "it is not repeated here", nullptr, Kept::No, nullptr, false, false, true},
    {"usage, password on the command line", true, Start::Locked, {"unlock", "E:", "--password=hunter2"}, "", 1,
     "passwordOnCommandLine", "never given on the command line", nullptr, Kept::No, nullptr, false, false, true},
    {"usage, password as the drive's name", true, Start::Locked, {"unlock", "E:", "hunter2"}, "", 1,
     "passwordOnCommandLine", "never given on the command line", nullptr, Kept::No, nullptr, false, false, true},
    {"usage, no command", true, Start::Locked, {}, "", 1, "noCommand", "Exit codes:", nullptr, Kept::No, nullptr,
     false, false, true},
    {"usage, several drives", true, Start::Locked, {"unlock", "--password-stdin"}, "first123\n", 1, "severalDrives",
     "E: (CLITOOL00001), G: (CLITOOL00002)", nullptr, Kept::No, nullptr, true, false, true},
    {"usage, no console", true, Start::Locked, {"unlock", "E:"}, "first123\n", 1, "noConsole", "--password-stdin"},
    {"no such drive", true, Start::Locked, {"unlock", "Q:", "--password-stdin"}, "first123\n", 2, "noSuchDrive",
     "letter or identity key Q:", nullptr, Kept::No, nullptr, false, false, true},
    {"no drive attached", false, Start::Locked, {"lock"}, "", 2, "noDrive", "No drive is attached.", nullptr,
     Kept::No, nullptr, false, false, true},
    {"wrong password", true, Start::Locked, {"unlock", "E:", "--password-stdin"}, "first124\n", 3, "wrongPassword",
     "Wrong password"},
    {"wrong current password", true, Start::Unlocked, {"change-password", "E:", "--password-stdin"},
     "first124\nchanged9\n", 3, "wrongPassword", "could not be changed"},
    {"kept copy refused twice", true, Start::Locked, {"unlock", "E:", "--trusted"}, "", 3, "storedCopyRefused",
     "no longer unlocks", nullptr, Kept::Fresh, "other99"},
    // The drive failed the call: not a wrong password, whatever the password was.
    {"failure of the unlock", true, Start::Locked, {"unlock", "E:", "--password-stdin"}, "first123\n", 6,
     "driveFailed", "did not answer the unlock", "AP_Login 1"},
    {"failure of both logins with the kept copy", true, Start::Locked, {"unlock", "E:", "--trusted"}, "", 6,
     "driveFailed", "did not answer the unlock", "AP_Login 2", Kept::Fresh, "first123"},
    {"failure of the password change", true, Start::Unlocked, {"change-password", "E:", "--password-stdin"},
     "first123\nchanged9\n", 6, "driveFailed", "could not be changed", "AP_ChangePwd 1"},
    {"failure, the state cannot be read", true, Start::Locked, {"unlock", "E:", "--password-stdin"}, "first123\n", 6,
     "stateUnknown", "lock state could not be read", "AP_GetSecurityStatus 1", Kept::No, nullptr, false, false, false,
     "unknown"},
    {"failure, no restart", true, Start::NoPassword, {"set-password", "E:", "--password-stdin"}, "newpass7\n", 6,
     "restartFailed", "did not restart", "JMChipRstEx 1"},
    {"in use", true, Start::Locked, {"unlock", "E:", "--password-stdin"}, "first123\n", 4, "inUse",
     "in use by another program", nullptr, Kept::No, nullptr, false, true},
    {"refused, not locked", true, Start::NoPassword, {"unlock", "E:", "--password-stdin"}, "x\n", 5, "notLocked",
     "is not locked"},
    {"refused, not unlocked", true, Start::Locked, {"remove-password", "E:"}, "", 5, "notUnlocked", "is not unlocked"},
    {"refused, has a password", true, Start::Unlocked, {"set-password", "E:", "--password-stdin"}, "newpass7\n", 5,
     "hasPassword", "already has a password"},
    {"refused by the password rules, a blank", true, Start::NoPassword, {"set-password", "E:", "--password-stdin"},
     "abc def\n", 5, "passwordRule", "1 to 12 characters"},
    {"refused by the password rules, a !", true, Start::NoPassword, {"set-password", "E:", "--password-stdin"},
     "abc!\n", 5, "passwordRule", "punctuation such as !"},
    {"refused by the password rules, 13 characters", true, Start::NoPassword,
     {"set-password", "E:", "--password-stdin"}, "abcdefghijklm\n", 5, "passwordRule", "1 to 12 characters"},
    {"refused, over 31 bytes", true, Start::Locked, {"unlock", "E:", "--password-stdin"},
     "abcdefghijklmnopqrstuvwxyz0123456\n", 5, "passwordRule", "31 bytes"},
    {"refused, empty password", true, Start::Locked, {"unlock", "E:", "--password-stdin"}, "\n", 5, "passwordEmpty",
     "No password was given"},
    {"refused, no kept copy", true, Start::Locked, {"unlock", "E:", "--trusted"}, "", 5, "noStoredCopy",
     "No password is kept"},
    {"refused, typed unlock due", true, Start::Locked, {"unlock", "E:", "--trusted"}, "", 5, "typedUnlockDue",
     "once every 30 days", nullptr, Kept::Old, "first123"},
    {"refused, kept copy unreadable", true, Start::Locked, {"unlock", "E:", "--trusted"}, "", 5,
     "storedCopyUnreadable", "it is still kept", nullptr, Kept::Damaged},
    {"refused, another key", true, Start::Locked, {"reset", "E:", "--confirm", "CLITOOL00002"}, "", 5,
     "confirmationMismatch", "nothing was erased"},
    {"refused, no key to confirm", true, Start::Locked, {"reset", "E:"}, "", 5, "confirmationMissing", "--confirm"},
    // The lock: of a locked drive, refused while files are open (the programs named), forced.
    {"success, already locked", true, Start::Locked, {"lock", "E:"}, "", 0, "alreadyLocked",
     "The drive E: (CLITOOL00001) is already locked."},
    {"in use, files open and their programs named", true, Start::Unlocked, {"lock", "E:"}, "", 4, "volumeInUse",
     "Programs using it: notepad.exe (4242)", nullptr, Kept::No, nullptr, false, false, false, nullptr, "holders",
     R"([{"processId":4242,"program":"notepad.exe"}])", Volumes::RefuseEveryLock},
    {"success, forced with files open", true, Start::Unlocked, {"lock", "E:", "--force"}, "", 0, nullptr,
     "Files were open on E:, and the programs using them lost those files", nullptr, Kept::No, nullptr, false, false,
     false, nullptr, "dismountedWithFilesOpen", R"(["E"])", Volumes::RefuseFirstLock},
    {"in use, forced and still held", true, Start::Unlocked, {"lock", "E:", "--force"}, "", 4, "volumeInUse",
     "Programs using it: notepad.exe (4242)", nullptr, Kept::No, nullptr, false, false, false, nullptr,
     "dismountedWithFilesOpen", R"(["E"])", Volumes::RefuseEveryLock},
    {"usage, force with another command", true, Start::Locked, {"unlock", "E:", "--force"}, "", 1, "extraArgument",
     "Not understood: --force", nullptr, Kept::No, nullptr, false, false, true},
    // The copies kept on this computer, and forget of a drive that is not attached.
    {"success, the kept copies listed", true, Start::Locked, {"trusted"}, "", 0, nullptr,
     "CLITOOL00001  password last typed", nullptr, Kept::Fresh, "first123"},
    {"usage, trusted given a drive", true, Start::Locked, {"trusted", "E:"}, "", 1, "extraArgument",
     "Not understood: trusted [...]", nullptr, Kept::Fresh, "first123", false, false, true},
    {"success, forget without the drive", false, Start::Locked, {"forget", "CLITOOL00001"}, "", 0, nullptr,
     "The password of the drive CLITOOL00001 is no longer kept on this computer.", nullptr, Kept::Fresh, "first123",
     false, false, true, nullptr, "forgotten", R"(["CLITOOL00001"])"},
    {"success, nothing to forget without the drive", false, Start::Locked, {"forget", "CLITOOL00009"}, "", 0,
     "nothingToForget", "under the identity key given: nothing to forget", nullptr, Kept::Fresh, "first123", false,
     false, true, nullptr, "forgotten", "[]"},
};

void PrintTo(const OutcomeCase& step, std::ostream* out) { *out << step.name; }

class ToolOutcomeTest : public ToolTest, public ::testing::WithParamInterface<std::tuple<OutcomeCase, bool>> {};

TEST_P(ToolOutcomeTest, ExitCodeOneObjectAndNoSecret) {
    const OutcomeCase& step = std::get<0>(GetParam());
    const bool json = std::get<1>(GetParam());
    if (step.plugged) {
        PlugFirst(step.start);
    }
    if (step.secondDrive) {
        PlugSecond(Start::Locked);
    }
    KeepCopy(kFirst, step.kept, step.keptPassword);
    if (step.failing != nullptr) {
        ASSERT_EQ(drives_.Run(std::wstring(L"fail ") + kFirst + L" " + testsupport::Wide(step.failing)), 0);
    }
    std::optional<DriveGate> held;
    if (step.gateHeld) {
        held.emplace(DriveGate::Take(Narrow(kFirst)));
        ASSERT_TRUE(held->held());
    }
    std::vector<std::string> arguments = step.arguments;
    if (json) {
        arguments.insert(arguments.begin(), "--json");
    }
    testsupport::ProcessResult run;
    if (step.volumes == Volumes::System) {
        run = Tool(arguments, step.input);
    } else {
        languageFile = L"English.ini";
        RefusingVolumes volumes(step.volumes == Volumes::RefuseEveryLock);
        std::vector<std::wstring> line;
        for (const std::string& argument : arguments) line.push_back(testsupport::Wide(argument));
        const CapturedRun captured = RunCaptured(line, &Elevated, nullptr, 0, &volumes);
        run.exitCode = static_cast<DWORD>(captured.code);
        run.output = captured.output;
        run.errors = captured.errors;
    }
    const std::string said = run.output + run.errors;
    EXPECT_EQ(run.exitCode, static_cast<DWORD>(step.exitCode)) << said;
    // A listing's JSON form is the listing itself, with no text beside it.
    const bool listing = step.exitCode == 0 && !step.arguments.empty() && step.arguments.front() == "trusted";
    if (!(json && listing)) {
        EXPECT_NE(said.find(step.says), std::string::npos) << said;
    }
    for (const char* secret : {"first123", "first124", "changed9", "newpass7", "other99", "hunter2", "Hunter2"}) {
        EXPECT_EQ(said.find(secret), std::string::npos) << secret;
    }
    if (!json) {
        EXPECT_EQ(run.output.find('{'), std::string::npos) << run.output;
        return;
    }
    // Standard output holds one object and nothing else; the texts went to standard error.
    const Json result = ParseJson(run.output);
    ASSERT_TRUE(result.is_object()) << run.output;
    EXPECT_EQ(result.at("schemaVersion").get<double>(), 1);
    EXPECT_EQ(result.at("exitCode").get<double>(), step.exitCode);
    const char* names[] = {"success", "usage", "no-such-drive", "wrong-password", "drive-in-use", "refused",
                           "failure", "not-elevated"};
    EXPECT_EQ(result.at("result").get<std::string>(), names[step.exitCode]);
    if (step.reason == nullptr) {
        EXPECT_TRUE(result.at("reason").is_null()) << run.output;
    } else {
        EXPECT_EQ(result.at("reason"), step.reason) << run.output;
    }
    ASSERT_TRUE(result.contains("error")) << run.output;
    EXPECT_TRUE(result.at("error").is_null() || result.at("error").is_number_unsigned()) << run.output;
    ASSERT_TRUE(result.contains("command")) << run.output;
    if (step.reason != nullptr && std::string(step.reason) == "unknownCommand") {
        EXPECT_TRUE(result.at("command").is_null()) << run.output;
    } else if (!step.arguments.empty()) {
        EXPECT_EQ(result.at("command"), step.arguments.front()) << run.output;
    }
    if (step.field != nullptr) {
        ASSERT_TRUE(result.contains(step.field)) << run.output;
        EXPECT_EQ(result.at(step.field), Json::parse(step.fieldValue)) << run.output;
    }
    if (!step.arguments.empty() && step.arguments.front() == "trusted") {
        // The copies stand where a drive would: none when the command ended before it read them.
        ASSERT_TRUE(result.contains("copies")) << run.output;
        ASSERT_EQ(result.at("copies").size(), step.driveNull ? 0u : 1u) << run.output;
        if (!step.driveNull) {
            EXPECT_EQ(result.at("copies")[0].at("key"), "CLITOOL00001") << run.output;
        }
    } else if (step.arguments.empty() || step.arguments.front() != "status") {
        ASSERT_TRUE(result.contains("drive")) << run.output;
        EXPECT_EQ(result.at("drive").is_null(), step.driveNull) << run.output;
        if (!step.driveNull) {
            EXPECT_EQ(result.at("drive").at("key"), "CLITOOL00001") << run.output;
            EXPECT_EQ(result.at("drive").at("state"),
                      step.stateShown != nullptr ? step.stateShown : drives_.PasswordState(kFirst))
                << run.output;
        }
    }
}

// The library's detail of a failed call travels with it, and an I/O failure keeps the kept copy.
TEST_F(ToolTest, AFailedCallCarriesItsDetailAndKeepsTheCopy) {
    PlugFirst(Start::Locked);
    KeepCopy(kFirst, Kept::Fresh, kFirstPassword);
    ASSERT_EQ(drives_.Run(std::wstring(L"fail ") + kFirst + L" AP_Login 2"), 0);
    const testsupport::ProcessResult run = Tool({"unlock", "E:", "--trusted", "--json"});
    EXPECT_EQ(run.exitCode, 6u) << run.output << run.errors;
    EXPECT_EQ(ParseJson(run.output).at("error"), ERROR_IO_DEVICE) << run.output;
    EXPECT_EQ(ReadKeptCopy(kFirst).password, kFirstPassword) << "a failed call is no refusal";
    EXPECT_EQ(drives_.PasswordState(kFirst), "locked");
    // The failures used up, the copy opens the drive.
    EXPECT_EQ(Tool({"unlock", "E:", "--trusted"}).exitCode, 0u);
    EXPECT_EQ(drives_.PasswordState(kFirst), "unlocked");
}

INSTANTIATE_TEST_SUITE_P(Outcomes, ToolOutcomeTest, ::testing::Combine(::testing::ValuesIn(kOutcomeCases), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<OutcomeCase, bool>>& info) {
                             std::string name;
                             for (const char* c = std::get<0>(info.param).name; *c != '\0'; ++c) {
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             }
                             return name + (std::get<1>(info.param) ? "_json" : "_text");
                         });

// status DRIVE: that drive alone, in either option form, with its volumes and their kinds; a
// drive not attached is no such drive.
TEST_F(ToolTest, StatusOfOneDriveWithItsVolumes) {
    PlugFirst(Start::Unlocked);
    PlugSecond(Start::Locked);
    for (const char* form : {"--json", "/json", "/JSON", "-json"}) {
        SCOPED_TRACE(form);
        const testsupport::ProcessResult run = Tool({"status", "G:", form});
        EXPECT_EQ(run.exitCode, 0u) << run.output << run.errors;
        const Json status = ParseJson(run.output);
        EXPECT_EQ(status.at("schemaVersion"), 1);
        EXPECT_EQ(status.at("command"), "status");
        ASSERT_EQ(status.at("drives").size(), 1u) << run.output;
        EXPECT_EQ(status.at("drives")[0].at("key"), "CLITOOL00002");
    }
    const testsupport::ProcessResult open = Tool({"status", "clitool00001", "/json"});
    const Json drive = ParseJson(open.output).at("drives").at(0);
    EXPECT_EQ(drive.at("key"), "CLITOOL00001");
    EXPECT_EQ(drive.at("letters"), Json::array({"E", "F"}));
    const Json& volumes = drive.at("volumes");
    ASSERT_EQ(volumes.size(), 2u) << open.output;
    EXPECT_EQ(volumes[0].at("letter"), "E");
    EXPECT_EQ(volumes[0].at("kind"), "data");
    EXPECT_EQ(volumes[1].at("letter"), "F");
    EXPECT_EQ(volumes[1].at("kind"), "cd");
    // E: leads to a folder of the build's file system (run-with-volumes.sh): it is mounted.
    EXPECT_EQ(volumes[0].at("mounted"), true) << open.output;
    EXPECT_TRUE(volumes[0].at("fileSystem").is_string()) << open.output;
    EXPECT_TRUE(volumes[0].at("label").is_string()) << open.output;
    EXPECT_GT(volumes[0].at("totalBytes").get<double>(), 0) << open.output;
    EXPECT_GE(volumes[0].at("totalBytes").get<double>(), volumes[0].at("freeBytes").get<double>());
    EXPECT_EQ(volumes[0].at("totalBytes"), drive.at("totalBytes")) << "the drive's space is its data volume's";

    const testsupport::ProcessResult person = Tool({"status", "/JSON"});
    EXPECT_EQ(ParseJson(person.output).at("drives").size(), 2u) << person.output;
    const testsupport::ProcessResult one = Tool({"status", "E:"});
    EXPECT_EQ(one.exitCode, 0u) << one.errors;
    EXPECT_NE(one.output.find("CLITOOL00001  E: F:  unlocked"), std::string::npos) << one.output;
    EXPECT_EQ(one.output.find("CLITOOL00002"), std::string::npos) << one.output;

    const testsupport::ProcessResult missing = Tool({"status", "Q:", "/json"});
    EXPECT_EQ(missing.exitCode, 2u) << missing.output << missing.errors;
    const Json none = ParseJson(missing.output);
    EXPECT_EQ(none.at("result"), "no-such-drive");
    EXPECT_EQ(none.at("reason"), "noSuchDrive");
    EXPECT_EQ(none.at("drives").size(), 0u);
    EXPECT_NE(missing.errors.find("letter or identity key Q:"), std::string::npos) << missing.errors;
    const testsupport::ProcessResult text = Tool({"status", "Q:"});
    EXPECT_EQ(text.exitCode, 2u) << text.output;
    EXPECT_EQ(text.output, "") << "nothing listed for a drive not attached";
}

// The help as JSON: the object says success; the help itself goes to standard error.
TEST_F(ToolTest, HelpAsJson) {
    const testsupport::ProcessResult run = Tool({"/?", "/json"});
    EXPECT_EQ(run.exitCode, 0u);
    const Json result = ParseJson(run.output);
    EXPECT_EQ(result.at("command"), "help");
    EXPECT_EQ(result.at("result"), "success");
    EXPECT_NE(run.errors.find("Exit codes:"), std::string::npos) << run.errors;
}

// At a console the password is asked for without echo, and the console echoes again afterwards.
TEST_F(ToolTest, AtAConsoleThePasswordIsTypedWithoutEcho) {
    PlugFirst(Start::Locked);
    const std::string tool = "\"" + testsupport::ProgramFolder() + "vqssd.exe\" unlock E:";
    const testsupport::ProcessResult run = testsupport::RunBesideTest(L"jmusbdll_console_typist.exe", {kFirstPassword, tool});
    ASSERT_EQ(run.exitCode, 0u) << run.output << run.errors;
    EXPECT_EQ(run.output.rfind("0\necho on\n", 0), 0u) << run.output;
    EXPECT_NE(run.output.find("Password:"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find(kFirstPassword), std::string::npos) << run.output;
    EXPECT_EQ(drives_.PasswordState(kFirst), "unlocked");
}

// --help lists every command and every exit code by its name; it needs no rights and no drive.
TEST_F(ToolTest, HelpListsCommandsAndExitCodes) {
    const testsupport::ProcessResult run = Tool({"--help"});
    EXPECT_EQ(run.exitCode, 0u);
    for (const char* text : {"status", "unlock [DRIVE]", "unlock --trusted [DRIVE]", "forget [DRIVE]", "lock [DRIVE]",
                             "set-password", "change-password",
                             "remove-password", "reset [DRIVE] [--confirm KEY]", "--password-stdin", "--json",
                             "lock --force [DRIVE]", "lock even with files open", "  trusted ",
                             "0  success", "1  usage", "2  no-such-drive", "3  wrong-password", "4  drive-in-use",
                             "5  refused", "6  failure", "7  not-elevated"}) {
        EXPECT_NE(run.output.find(text), std::string::npos) << text;
    }
    // Code 4 says also that another program was using the drive, on the line below it.
    const std::size_t inUse = run.output.find("  4  drive-in-use\n");
    ASSERT_NE(inUse, std::string::npos) << run.output;
    const std::size_t next = run.output.find('\n', inUse) + 1;
    EXPECT_EQ(run.output.substr(next, run.output.find('\n', next) - next),
              "     4 is also the code when another program is using the drive; nothing was")
        << run.output;
    // No line is wider than a console of 80 columns, and --trusted is said once on its line.
    std::size_t start = 0;
    while (start < run.output.size()) {
        const std::size_t end = run.output.find('\n', start);
        std::string line = run.output.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        EXPECT_LE(line.size(), 80u) << line;
        if (line.find("--trusted [DRIVE]") != std::string::npos) {
            EXPECT_EQ(line.find("--trusted", line.find("--trusted") + 1), std::string::npos) << line;
        }
        start = end == std::string::npos ? run.output.size() : end + 1;
    }
    const testsupport::ProcessResult nothing = Tool({});
    EXPECT_EQ(nothing.exitCode, 1u);
    EXPECT_NE(nothing.output.find("Exit codes:"), std::string::npos) << nothing.output;
}

// ---- The organisation's policies -----------------------------------------------------------------

// One command under one policy value: what the tool ends with, its JSON reason, its words, the
// drive afterwards and whether the drive's kept copy (made before the command) is left.
struct PolicyCase {
    const char* name;
    const wchar_t* policy;
    std::vector<BYTE> value;  // REG_DWORD bytes, or (with `textValue`) a text's
    bool textValue;
    Start start;
    std::vector<std::string> arguments;
    std::string input;
    int exitCode;
    const char* stateAfter;
    const char* reason;  // null: JSON null
    const char* says;
    bool copyBefore;
    bool copyAfter;
};

std::vector<BYTE> PolicyDword(DWORD value) {
    return std::vector<BYTE>(reinterpret_cast<const BYTE*>(&value), reinterpret_cast<const BYTE*>(&value) + sizeof value);
}

const PolicyCase kPolicyCases[] = {
    {"reset not allowed", L"AllowReset", PolicyDword(0), false, Start::Locked,
     {"reset", "E:", "--confirm", "CLITOOL00001", "--json"}, "", 5, "locked", "policy",
     "The drive E: (CLITOOL00001) is not reset: resetting a drive is turned off by your organisation.", false, false},
    // Refused before the key is asked for: no console here, and no --confirm.
    {"reset not allowed, nothing asked", L"AllowReset", PolicyDword(0), false, Start::Locked, {"reset", "E:"}, "", 5,
     "locked", nullptr, "turned off by your organisation", false, false},
    {"reset of an open drive: the state first", L"AllowReset", PolicyDword(0), false, Start::Unlocked,
     {"reset", "E:", "--json"}, "", 5, "unlocked", "notLocked", "is not locked", false, false},
    {"kept password not allowed", L"AllowTrustedComputerUnlock", PolicyDword(0), false, Start::Locked,
     {"unlock", "--trusted", "E:", "--json"}, "", 5, "locked", "policy",
     "The drive E: (CLITOOL00001) is not unlocked with a password kept on this computer: this is turned off by your organisation.",
     true, false},
    {"typed unlock keeps no copy", L"AllowTrustedComputerUnlock", PolicyDword(0), false, Start::Locked,
     {"unlock", "E:", "--password-stdin", "--json"}, "first123\n", 0, "unlocked", nullptr, "is unlocked", true, false},
    {"forget under the policy", L"AllowTrustedComputerUnlock", PolicyDword(0), false, Start::Locked,
     {"forget", "E:", "--json"}, "", 0, "locked", "policy", "nothing to forget", true, false},
    {"kept password allowed", L"AllowTrustedComputerUnlock", PolicyDword(1), false, Start::Locked,
     {"unlock", "--trusted", "E:", "--json"}, "", 0, "unlocked", nullptr, "with the password kept on this computer",
     true, true},
    // A value that is no clear rule is no rule at all.
    {"a number other than 0 and 1", L"AllowTrustedComputerUnlock", PolicyDword(2), false, Start::Locked,
     {"unlock", "--trusted", "E:", "--json"}, "", 0, "unlocked", nullptr, "with the password kept on this computer",
     true, true},
    {"a text", L"AllowTrustedComputerUnlock", {'0', 0, 0, 0}, true, Start::Locked,
     {"unlock", "--trusted", "E:", "--json"}, "", 0, "unlocked", nullptr, "with the password kept on this computer",
     true, true},
    {"another policy", L"AllowReset", PolicyDword(0), false, Start::Locked, {"unlock", "--trusted", "E:", "--json"},
     "", 0, "unlocked", nullptr, "with the password kept on this computer", true, true},
};

void PrintTo(const PolicyCase& step, std::ostream* out) { *out << step.name; }

class ToolPolicyTest : public ToolTest, public ::testing::WithParamInterface<PolicyCase> {
protected:
    testsupport::OrganisationPolicyValues policies_;
};

TEST_P(ToolPolicyTest, ExitCodeReasonAndCopy) {
    const PolicyCase& step = GetParam();
    PlugFirst(step.start);
    if (step.copyBefore) {
        KeepCopy(kFirst, Kept::Fresh, kFirstPassword);
    }
    ASSERT_TRUE(policies_.SetRaw(step.policy, step.textValue ? REG_SZ : REG_DWORD, step.value));
    const testsupport::ProcessResult run = Tool(step.arguments, step.input);
    EXPECT_EQ(run.exitCode, static_cast<DWORD>(step.exitCode)) << run.output << run.errors;
    EXPECT_EQ(drives_.PasswordState(kFirst), step.stateAfter);
    EXPECT_NE((run.output + run.errors).find(step.says), std::string::npos) << run.output << run.errors;
    if (std::find(step.arguments.begin(), step.arguments.end(), "--json") != step.arguments.end()) {
        const Json result = ParseJson(run.output);
        if (step.reason != nullptr) {
            EXPECT_EQ(result.at("reason").get<std::string>(), step.reason) << run.output;
        } else {
            EXPECT_TRUE(result.at("reason").is_null()) << run.output;
        }
        EXPECT_EQ(result.at("drive")["key"].get<std::string>(), "CLITOOL00001") << run.output;
        EXPECT_EQ(result.at("drive")["trusted"].get<bool>(), step.copyAfter) << run.output;
    }
    EXPECT_EQ(trust::TrustedPasswords().IsTrusted("CLITOOL00001"), step.copyAfter);
    if (step.start == Start::Locked && step.stateAfter == std::string("locked")) {
        EXPECT_TRUE(Verifies(kFirst, kFirstPassword)) << "the drive keeps its password and data";
    }
}

INSTANTIATE_TEST_SUITE_P(Policies, ToolPolicyTest, ::testing::ValuesIn(kPolicyCases),
                         [](const ::testing::TestParamInfo<PolicyCase>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c != '\0'; ++c) {
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             }
                             return name;
                         });

// status names every policy the organisation set, in a line each and in its JSON; a drive whose
// copy the policy forbids is not trusted, and its copy is gone.
TEST_F(ToolTest, StatusShowsThePoliciesSet) {
    testsupport::OrganisationPolicyValues policies;
    PlugFirst(Start::Locked);
    KeepCopy(kFirst, Kept::Fresh, kFirstPassword);
    const Json unset = ParseJson(Tool({"status", "--json"}).output);
    for (const char* name : {"AllowTrustedComputerUnlock", "LockWhenComputerLocks", "AllowForcedLock", "AllowReset"}) {
        EXPECT_TRUE(unset.at("policies").at(name).is_null()) << name;
    }
    EXPECT_EQ(Tool({"status"}).output.find("Set by your organisation"), std::string::npos);

    ASSERT_TRUE(policies.Set(L"AllowTrustedComputerUnlock", 0));
    ASSERT_TRUE(policies.Set(L"LockWhenComputerLocks", 1));
    ASSERT_TRUE(policies.Set(L"AllowForcedLock", 0));
    ASSERT_TRUE(policies.Set(L"AllowReset", 1));
    const testsupport::ProcessResult json = Tool({"status", "--json"});
    EXPECT_EQ(json.exitCode, 0u) << json.errors;
    const Json status = ParseJson(json.output);
    EXPECT_EQ(status.at("policies")["AllowTrustedComputerUnlock"].get<bool>(), false) << json.output;
    EXPECT_EQ(status.at("policies")["LockWhenComputerLocks"].get<bool>(), true) << json.output;
    EXPECT_EQ(status.at("policies")["AllowForcedLock"].get<bool>(), false) << json.output;
    EXPECT_EQ(status.at("policies")["AllowReset"].get<bool>(), true) << json.output;
    ASSERT_EQ(status.at("drives").size(), 1u) << json.output;
    EXPECT_EQ(status.at("drives").at(0).at("trusted").get<bool>(), false) << json.output;
    EXPECT_FALSE(trust::TrustedPasswords().IsTrusted("CLITOOL00001")) << "the copy was deleted when seen";

    const std::string text = Tool({"status"}).output;
    EXPECT_NE(text.find("CLITOOL00001  E: F:  locked"), std::string::npos) << text;
    EXPECT_EQ(text.find("trusted on this computer"), std::string::npos) << text;
    for (const char* line :
         {"Set by your organisation: no password is kept on this computer, and none is used.",
          "Set by your organisation: open drives lock when this computer locks, sleeps or signs out.",
          "Set by your organisation: no drive with files open is locked by force.",
          "Set by your organisation: a drive whose password was forgotten may be reset."}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
}

}  // namespace
