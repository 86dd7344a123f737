// vqssd.exe, the command-line tool, run as a real process against emulator drives: its exit
// code, what it prints (the JSON form parsed) and the drives' state afterwards as the emulator's
// own tool reports it; and the drives trusted on this computer, whose sealed copies the test
// process writes and reads in the same account's store the tool uses.

#include "client/operations/AutoLockSettings.h"
#include "Emulator.h"
#include "TestFolders.h"
#include "TestProcesses.h"
#include "TestSupport.h"

#include "client/trust/SealedValueName.h"
#include "client/trust/TrustClock.h"
#include "client/trust/TrustedPasswords.h"
#include "common/PasswordField.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace {

// ---- A small JSON reader: enough to read the tool's output field by field ----------------------

struct JsonValue;
using JsonArray = std::vector<JsonValue>;
using JsonMap = std::map<std::string, JsonValue>;
struct JsonValue {
    std::variant<std::nullptr_t, bool, double, std::string, std::shared_ptr<JsonArray>, std::shared_ptr<JsonMap>> value;
    [[nodiscard]] bool IsNull() const { return std::holds_alternative<std::nullptr_t>(value); }
    [[nodiscard]] const std::string& Text() const { return std::get<std::string>(value); }
    [[nodiscard]] double Number() const { return std::get<double>(value); }
    [[nodiscard]] const JsonArray& Array() const { return *std::get<std::shared_ptr<JsonArray>>(value); }
    [[nodiscard]] const JsonMap& Object() const { return *std::get<std::shared_ptr<JsonMap>>(value); }
    [[nodiscard]] const JsonValue& operator[](const std::string& name) const { return Object().at(name); }
};

class JsonReader {
public:
    explicit JsonReader(const std::string& text) : text_(text) {}
    // Null when the text is not one JSON value (with blanks around it).
    std::optional<JsonValue> ReadWhole() {
        std::optional<JsonValue> value = Read();
        Blanks();
        return at_ == text_.size() ? value : std::nullopt;
    }

private:
    void Blanks() {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
    }
    bool Take(char c) {
        Blanks();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    std::optional<std::string> String() {
        if (!Take('"')) return std::nullopt;
        std::string out;
        while (at_ < text_.size() && text_[at_] != '"') {
            if (text_[at_] == '\\') {
                if (++at_ >= text_.size()) return std::nullopt;
                if (text_[at_] == 'u') {
                    if (at_ + 4 >= text_.size()) return std::nullopt;
                    out += static_cast<char>(std::stoi(text_.substr(at_ + 1, 4), nullptr, 16));
                    at_ += 4;
                } else {
                    out += text_[at_];
                }
            } else {
                out += text_[at_];
            }
            ++at_;
        }
        if (!Take('"')) return std::nullopt;
        return out;
    }
    std::optional<JsonValue> Read() {
        Blanks();
        if (at_ >= text_.size()) return std::nullopt;
        const char c = text_[at_];
        if (c == '{') {
            ++at_;
            auto map = std::make_shared<JsonMap>();
            if (!Take('}')) {
                do {
                    std::optional<std::string> name = String();
                    if (!name || !Take(':')) return std::nullopt;
                    std::optional<JsonValue> value = Read();
                    if (!value) return std::nullopt;
                    (*map)[*name] = *value;
                } while (Take(','));
                if (!Take('}')) return std::nullopt;
            }
            return JsonValue{map};
        }
        if (c == '[') {
            ++at_;
            auto array = std::make_shared<JsonArray>();
            if (!Take(']')) {
                do {
                    std::optional<JsonValue> value = Read();
                    if (!value) return std::nullopt;
                    array->push_back(*value);
                } while (Take(','));
                if (!Take(']')) return std::nullopt;
            }
            return JsonValue{array};
        }
        if (c == '"') {
            std::optional<std::string> text = String();
            if (!text) return std::nullopt;
            return JsonValue{*text};
        }
        for (const auto& [word, value] : {std::pair<const char*, JsonValue>{"null", JsonValue{nullptr}},
                                          {"true", JsonValue{true}}, {"false", JsonValue{false}}}) {
            if (text_.compare(at_, std::strlen(word), word) == 0) {
                at_ += std::strlen(word);
                return value;
            }
        }
        std::size_t used = 0;
        try {
            const double number = std::stod(text_.substr(at_), &used);
            at_ += used;
            return JsonValue{number};
        } catch (...) {
            return std::nullopt;
        }
    }

    const std::string& text_;
    std::size_t at_ = 0;
};

JsonValue ParseJson(const std::string& text) {
    std::optional<JsonValue> value = JsonReader(text).ReadWhole();
    EXPECT_TRUE(value.has_value()) << "not JSON: " << text;
    return value.value_or(JsonValue{nullptr});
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
     "The drive E: F: is unlocked."},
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
    {"lock a locked drive", Start::Locked, {"lock", "E:"}, "", 5, "locked", "first123", "is not unlocked"},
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
    {"no such key for a command without a password", Start::Locked, {"forget", "CLITOOL00009"}, "", 2, "locked",
     nullptr, "CLITOOL00009"},
    {"unknown command", Start::Locked, {"open", "E:"}, "", 1, "locked", nullptr, "Not understood: open"},
    // Drives trusted on this computer. The sealed copy is used only with --trusted, in place of a
    // password; it follows the drive through the tool's operations as through the window's.
    {"unlock with the kept password", Start::Locked, {"unlock", "--trusted", "E:"}, "", 0, "unlocked", nullptr,
     "The drive E: F: is unlocked with the password kept on this computer.", Kept::Fresh, "first123", "first123",
     false},
    {"trusted without a kept password", Start::Locked, {"unlock", "E:", "--trusted"}, "first123\n", 5, "locked",
     "first123", "No password is kept on this computer for the drive E: F:"},
    {"kept password that no longer opens", Start::Locked, {"unlock", "--trusted"}, "", 3, "locked", "first123",
     "no longer unlocks the drive E: F: and was removed", Kept::Fresh, "first124", nullptr, false},
    {"kept copy that does not open here", Start::Locked, {"unlock", "--trusted", "E:"}, "", 5, "locked", "first123",
     "could not be used for the drive E: F: this time; it is still kept", Kept::Damaged, nullptr, nullptr, false, true},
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
     "The password of the drive E: F: is no longer kept on this computer.", Kept::Fresh, "first123", nullptr, false},
    {"forget without a kept password", Start::Locked, {"forget", "E:"}, "", 0, "locked", "first123",
     "nothing to forget"},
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
        const JsonValue result = ParseJson(run.output);
        EXPECT_EQ(result["exitCode"].Number(), step.exitCode) << run.output;
        EXPECT_EQ(result["drive"]["state"].Text(), step.stateAfter) << run.output;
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
        {{"unlock", "E:", "--colour=hunter2"}, "", 1, "Not understood: --colour."},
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
    EXPECT_NE(unnamed.errors.find("CLITOOL00001 (E: F:)"), std::string::npos) << unnamed.errors;
    EXPECT_NE(unnamed.errors.find("CLITOOL00002 (G: H:)"), std::string::npos) << unnamed.errors;

    const testsupport::ProcessResult named = Tool({"unlock", "h:", "--password-stdin", "--json"}, "second45\n");
    EXPECT_EQ(named.exitCode, 0u) << named.output << named.errors;
    EXPECT_EQ(drives_.PasswordState(kSecond), "unlocked");
    EXPECT_EQ(drives_.PasswordState(kFirst), "locked");
    const JsonValue result = ParseJson(named.output);
    EXPECT_EQ(result["command"].Text(), "unlock");
    EXPECT_EQ(result["result"].Text(), "success");
    EXPECT_EQ(result["exitCode"].Number(), 0);
    EXPECT_EQ(result["drive"]["key"].Text(), "CLITOOL00002");
    EXPECT_EQ(result["drive"]["state"].Text(), "unlocked");
}

// status --json: one object per drive with its key, letters, state, whether it is trusted on this
// computer and its space; the same form for no drive at all.
TEST_F(ToolTest, StatusAsJson) {
    const JsonValue none = ParseJson(Tool({"status", "--json"}).output);
    EXPECT_EQ(none["drives"].Array().size(), 0u);

    PlugFirst(Start::Unlocked);
    PlugSecond(Start::Locked);
    KeepCopy(kSecond, Kept::Fresh, kSecondPassword);
    const testsupport::ProcessResult run = Tool({"status", "--json"});
    EXPECT_EQ(run.exitCode, 0u) << run.errors;
    const JsonValue status = ParseJson(run.output);
    EXPECT_EQ(status["command"].Text(), "status");
    EXPECT_EQ(status["result"].Text(), "success");
    EXPECT_EQ(status["exitCode"].Number(), 0);
    const JsonArray& listed = status["drives"].Array();
    ASSERT_EQ(listed.size(), 2u) << run.output;
    EXPECT_EQ(listed[0]["key"].Text(), "CLITOOL00001");
    EXPECT_EQ(listed[0]["state"].Text(), "unlocked");
    EXPECT_EQ(std::get<bool>(listed[0]["trusted"].value), false);
    ASSERT_EQ(listed[0]["letters"].Array().size(), 2u);
    EXPECT_EQ(listed[0]["letters"].Array()[0].Text(), "E");
    EXPECT_EQ(listed[0]["letters"].Array()[1].Text(), "F");
    // E: leads to a folder of the build's file system (run-with-volumes.sh): its space is known.
    ASSERT_FALSE(listed[0]["totalBytes"].IsNull()) << run.output;
    EXPECT_GT(listed[0]["totalBytes"].Number(), 0);
    EXPECT_GE(listed[0]["totalBytes"].Number(), listed[0]["freeBytes"].Number());
    EXPECT_EQ(listed[1]["key"].Text(), "CLITOOL00002");
    EXPECT_EQ(listed[1]["state"].Text(), "locked");
    EXPECT_EQ(listed[1]["letters"].Array()[0].Text(), "G");
    EXPECT_EQ(std::get<bool>(listed[1]["trusted"].value), true);

    // The person's form names the same, and marks the trusted drive only.
    const testsupport::ProcessResult text = Tool({"status"});
    EXPECT_NE(text.output.find("CLITOOL00001  E: F:  unlocked"), std::string::npos) << text.output;
    EXPECT_EQ(text.output.find("trusted on this computer"), text.output.rfind("trusted on this computer"));
    EXPECT_NE(text.output.find("CLITOOL00002  G: H:  locked  trusted on this computer"), std::string::npos)
        << text.output;
    EXPECT_EQ(text.output.find("CLITOOL00001  E: F:  unlocked  trusted"), std::string::npos) << text.output;

    // Forgotten, the drive is no longer trusted; a second forget is no error.
    const JsonValue forgotten = ParseJson(Tool({"forget", "G:", "--json"}).output);
    EXPECT_EQ(forgotten["result"].Text(), "success");
    EXPECT_EQ(std::get<bool>(forgotten["drive"]["trusted"].value), false);
    EXPECT_FALSE(trust::TrustedPasswords().IsTrusted("CLITOOL00002"));
    EXPECT_EQ(Tool({"forget", "G:"}).exitCode, 0u);
}

// auto-lock on|off writes the computer's setting, which the service reads; status shows it, in
// the person's form and as JSON.
TEST_F(ToolTest, AutoLockTurnsTheComputersSettingOnAndOff) {
    (void)::RegDeleteTreeW(HKEY_LOCAL_MACHINE, auto_lock::kSettingsKeyPath);
    const JsonValue shown = ParseJson(Tool({"auto-lock", "--json"}).output);
    EXPECT_EQ(shown["command"].Text(), "auto-lock");
    EXPECT_EQ(shown["result"].Text(), "success");
    EXPECT_TRUE(shown["drive"].IsNull());
    EXPECT_EQ(std::get<bool>(shown["autoLock"].value), false) << "off unless turned on";

    const testsupport::ProcessResult on = Tool({"auto-lock", "on"});
    EXPECT_EQ(on.exitCode, 0u) << on.errors;
    EXPECT_NE(on.output.find("Open drives lock when this computer locks"), std::string::npos) << on.output;
    EXPECT_TRUE(auto_lock::AutoLockSettings().LockWithComputer());
    PlugFirst(Start::Unlocked);
    const JsonValue status = ParseJson(Tool({"status", "--json"}).output);
    EXPECT_EQ(std::get<bool>(status["autoLock"].value), true);
    const testsupport::ProcessResult text = Tool({"status"});
    EXPECT_NE(text.output.find("Open drives lock when this computer locks"), std::string::npos) << text.output;

    const JsonValue off = ParseJson(Tool({"auto-lock", "off", "--json"}).output);
    EXPECT_EQ(off["exitCode"].Number(), 0);
    EXPECT_EQ(std::get<bool>(off["autoLock"].value), false);
    EXPECT_FALSE(auto_lock::AutoLockSettings().LockWithComputer());
    EXPECT_EQ(Tool({"auto-lock", "maybe"}).exitCode, 1u) << "usage";
    (void)::RegDeleteTreeW(HKEY_LOCAL_MACHINE, auto_lock::kSettingsKeyPath);
}

// A changed password is sealed anew: after the drive is locked again, unlock --trusted opens it
// with the new password, and the drive object says it is still trusted.
TEST_F(ToolTest, ChangedPasswordUnlocksFromItsNewCopy) {
    PlugFirst(Start::Unlocked);
    KeepCopy(kFirst, Kept::Fresh, kFirstPassword);
    const testsupport::ProcessResult changed =
        Tool({"change-password", "E:", "--password-stdin", "--json"}, "first123\nchanged9\n");
    ASSERT_EQ(changed.exitCode, 0u) << changed.output << changed.errors;
    EXPECT_EQ(std::get<bool>(ParseJson(changed.output)["drive"]["trusted"].value), true);
    ASSERT_EQ(drives_.Run(std::wstring(L"lock ") + kFirst), 0);
    ASSERT_EQ(drives_.PasswordState(kFirst), "locked");

    const testsupport::ProcessResult unlocked = Tool({"unlock", "--trusted", "E:", "--json"});
    ASSERT_EQ(unlocked.exitCode, 0u) << unlocked.output << unlocked.errors;
    const JsonValue result = ParseJson(unlocked.output);
    EXPECT_EQ(result["drive"]["state"].Text(), "unlocked");
    EXPECT_EQ(std::get<bool>(result["drive"]["trusted"].value), true);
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
    EXPECT_NE(refused.errors.find("The drive E: F: is in use by another program: nothing was done."),
              std::string::npos)
        << refused.errors;
    const JsonValue refusal = ParseJson(refused.output);
    EXPECT_EQ(refusal["result"].Text(), "drive-in-use");
    EXPECT_EQ(refusal["drive"]["state"].Text(), "locked");
    EXPECT_EQ(shown.exitCode, 0u) << shown.errors;
    EXPECT_NE(StatusLine(shown.output, "CLITOOL00001").find("  in use by another program"), std::string::npos)
        << shown.output;
    EXPECT_FALSE(StatusLine(shown.output, "CLITOOL00002").empty()) << shown.output;
    EXPECT_EQ(StatusLine(shown.output, "CLITOOL00002").find("in use"), std::string::npos) << shown.output;
    const JsonValue meanwhile = ParseJson(listed.output);
    const JsonArray& drives = meanwhile["drives"].Array();
    ASSERT_EQ(drives.size(), 2u) << listed.output;
    EXPECT_EQ(drives[0]["key"].Text(), "CLITOOL00001");
    EXPECT_EQ(std::get<bool>(drives[0]["inUse"].value), true) << listed.output;
    EXPECT_EQ(drives[1]["key"].Text(), "CLITOOL00002");
    EXPECT_EQ(std::get<bool>(drives[1]["inUse"].value), false) << listed.output;

    const testsupport::ProcessResult unlocked = unlock.Finish();
    EXPECT_EQ(unlocked.exitCode, 0u) << unlocked.output << unlocked.errors;
    EXPECT_NE(unlocked.output.find("The drive E: F: is unlocked."), std::string::npos) << unlocked.output;
    EXPECT_EQ(drives_.PasswordState(kFirst), "unlocked");
    EXPECT_TRUE(Verifies(kFirst, kFirstPassword)) << "the drive keeps its password";
    EXPECT_TRUE(testsupport::EntryExists(drive + L"\\disk\\kept.txt")) << "the drive keeps its files";
    EXPECT_EQ(drives_.PasswordState(kSecond), "locked");

    const JsonValue after = ParseJson(Tool({"status", "--json"}).output);
    ASSERT_EQ(after["drives"].Array().size(), 2u);
    for (const JsonValue& listedDrive : after["drives"].Array()) {
        EXPECT_EQ(std::get<bool>(listedDrive["inUse"].value), false) << listedDrive["key"].Text();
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
    EXPECT_NE(said.find("The drive E: F: was unplugged: nothing was done to it."), std::string::npos) << said;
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
    const JsonValue result = ParseJson(run.output);
    EXPECT_EQ(result["result"].Text(), "wrong-password");
    EXPECT_EQ(result["exitCode"].Number(), 3);
    EXPECT_EQ(result["drive"]["state"].Text(), "locked");

    const JsonValue missing = ParseJson(Tool({"unlock", "Q:", "--json", "--password-stdin"}, "x\n").output);
    EXPECT_EQ(missing["result"].Text(), "no-such-drive");
    EXPECT_TRUE(missing["drive"].IsNull());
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
    const JsonValue result = ParseJson(reset.output);
    EXPECT_EQ(result["result"].Text(), "success");
    EXPECT_EQ(result["drive"]["key"].Text(), "CLITOOL00001");
    EXPECT_EQ(result["drive"]["state"].Text(), "no-password");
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
                             "0  success", "1  usage", "2  no-such-drive", "3  wrong-password", "4  drive-in-use",
                             "5  refused", "6  failure", "7  not-elevated"}) {
        EXPECT_NE(run.output.find(text), std::string::npos) << text;
    }
    // Code 4 says also that another program was using the drive, on the line below it.
    const std::size_t inUse = run.output.find("  4  drive-in-use\n");
    ASSERT_NE(inUse, std::string::npos) << run.output;
    const std::size_t next = run.output.find('\n', inUse) + 1;
    EXPECT_EQ(run.output.substr(next, run.output.find('\n', next) - next),
              "     4 is also the code when another program is using the drive; nothing was done then")
        << run.output;
    const testsupport::ProcessResult nothing = Tool({});
    EXPECT_EQ(nothing.exitCode, 1u);
    EXPECT_NE(nothing.output.find("Exit codes:"), std::string::npos) << nothing.output;
}

}  // namespace
