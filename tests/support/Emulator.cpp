#include "Emulator.h"

#include "TestText.h"
#include "bridgesim/Commands.h"
#include "sim/PasswordHash.h"
#include "sim/StateStore.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>

namespace testsupport {
namespace {

// Lines of the tool's output without their line ends.
std::vector<std::string> Lines(const std::string& text) {
    // Empty lines are kept, but a final line feed adds none: "a\r\n\nb\n" gives "a", "" and "b". A
    // last line without a line feed still counts.
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < line.size()) {
        std::size_t blank = line.find(' ', at);
        if (blank == std::string::npos) blank = line.size();
        // Blanks in a row make no empty words: "add  X " gives "add" and "X". Only the space
        // separates, and quotes have no meaning here.
        if (blank > at) words.push_back(line.substr(at, blank - at));
        at = blank + 1;
    }
    return words;
}

}  // namespace

std::wstring BridgesimPath() { return ProgramFolderWithSlash() + L"bridgesim.exe"; }

ProcessResult RunBridgesimLine(const std::wstring& arguments, const CapturedRunOptions& options) {
    return RunCaptured(BridgesimPath(), arguments, options);
}

ProcessResult RunBridgesim(const std::vector<std::string>& arguments, const std::optional<std::string>& standardInput) {
    CapturedRunOptions options;
    options.standardInput = standardInput;
    return RunBesideTest(L"bridgesim.exe", arguments, options);
}

ProcessResult RunBridgesimIn(const std::wstring& stateFolder, const std::wstring& arguments) {
    constexpr const wchar_t* kVariable = L"JMBRIDGE_STATE_DIR";
    wchar_t previous[MAX_PATH] = {};
    // Zero means the variable was unset or empty, and both are put back as unset. Setting a null
    // value removes the variable, which is also how an empty stateFolder reaches the tool.
    const DWORD previousLength = ::GetEnvironmentVariableW(kVariable, previous, MAX_PATH);
    ::SetEnvironmentVariableW(kVariable, stateFolder.empty() ? nullptr : stateFolder.c_str());
    ProcessResult result = RunBridgesimLine(arguments);
    ::SetEnvironmentVariableW(kVariable, previousLength > 0 && previousLength < MAX_PATH ? previous : nullptr);
    return result;
}

std::vector<std::string> ListedFields(const std::string& listing, const std::string& serial) {
    for (const std::string& line : Lines(listing)) {
        std::vector<std::string> fields = Words(line);
        // PasswordState and Attached index fields 1 and 2 after checking only for an empty result,
        // so a shorter line must not be returned.
        if (fields.size() >= 3 && fields[0] == serial) {
            return fields;
        }
    }
    return {};
}

std::vector<std::string> ListedSerials(const std::string& listing) {
    std::vector<std::string> serials;
    for (const std::string& line : Lines(listing)) {
        std::vector<std::string> fields = Words(line);
        // Drive lines start with the 12-character serial; other lines say there is none.
        if (!fields.empty() && fields[0].size() == 12) {
            serials.push_back(fields[0]);
        }
    }
    return serials;
}

std::string ShownField(const std::string& shown, const std::string& name) {
    // The colon and blank belong to the key, so asking for "disk" does not match a line that
    // begins "disk-size: ". The first matching line wins.
    const std::string key = name + ": ";
    for (const std::string& line : Lines(shown)) {
        if (line.compare(0, key.size(), key) == 0) {
            return line.substr(key.size());
        }
    }
    return {};
}

bool EnsureListingSentinel(const BridgesimRunner& run) {
    std::string shown;
    if (run(std::string("show ") + kListingSentinel, &shown) == 0 && ShownField(shown, "attached") == "yes") {
        return true;
    }
    (void)run(std::string("add ") + kListingSentinel + " --vendor OTHERCO", nullptr);  // may be defined, detached
    return run(std::string("plug ") + kListingSentinel, nullptr) == 0;
}

bool ArmListingSentinel(const BridgesimRunner& run) {
    return run(std::string("fail ") + kListingSentinel + " GetUsbIdList 1", nullptr) == 0;
}

bool ListingSentinelUsed(const BridgesimRunner& run) {
    std::string shown;
    return run(std::string("show ") + kListingSentinel, &shown) == 0 && shown.find("serial: ") != std::string::npos &&
           shown.find("fail: GetUsbIdList") == std::string::npos;
}

}  // namespace testsupport

namespace {

// The run's exit code as the drives report it: -1 for a run that gave none of the tool's own.
int ExitCodeOf(const testsupport::ProcessResult& result) {
    if (result.exitCode == testsupport::kProgramNotStarted || result.exitCode == testsupport::kProgramTimedOut) {
        return -1;
    }
    // A code above the range of int turns negative: an access violation, 0xC0000005, comes back as
    // -1073741819.
    return static_cast<int>(result.exitCode);
}

// What the tool said on standard error goes to the test's own, as when it wrote there itself.
void PassOnErrors(const testsupport::ProcessResult& result) {
    if (!result.errors.empty()) {
        std::fputs(result.errors.c_str(), stderr);
    }
}

struct ReadingAnswer {
    int exitCode = 0;
    std::string output;
};

// The control tool's commands that only read the drives' state ("list", "show", "verify" with the
// password given), answered by the tool's own code in this process: tests ask them again and
// again while they wait, and under Wine a process start costs the machine far more than the
// reading. Nothing else (a command that changes a drive or announces a change) is answered here.
std::optional<ReadingAnswer> AnswerReading(const std::wstring& line) {
    const std::vector<std::string> words = testsupport::Words(testsupport::Narrow(line));
    if (words.empty()) {
        return std::nullopt;
    }
    const std::string& command = words[0];
    // A verify is answered here only as exactly three words, command, serial and password. With
    // two or four words it goes to the real tool.
    const bool reads = command == "list" || command == "show" ||
                       (command == "verify" && words.size() == 3 && words[2] != "-" && words[2] != "--password-stdin");
    if (!reads) {
        return std::nullopt;
    }
    wchar_t folder[MAX_PATH] = {};
    wchar_t path[MAX_PATH] = {};
    // GetTempFileNameW creates the file when its number is zero, so each later way out has to
    // delete it. Returning nothing makes the caller start the tool instead, so a failure here
    // costs time but not the answer.
    if (::GetTempPathW(MAX_PATH, folder) == 0 || ::GetTempFileNameW(folder, L"bsm", 0, path) == 0) {
        return std::nullopt;
    }
    ReadingAnswer answer;
    // Opened for both writing and reading, as the command's output is read back through the same
    // stream.
    std::FILE* out = ::_wfopen(path, L"w+b");
    if (out == nullptr) {
        ::DeleteFileW(path);
        return std::nullopt;
    }
    bridgesim::Context context;
    // Looked up on each call and not kept, because the variable changes as EmulatorDrives objects
    // come and go.
    context.stateFolder = jmsim::StateFolderFromEnvironment();
    context.out = out;
    context.err = stderr;
    answer.exitCode = bridgesim::RunCommand(words, context);
    // A stream open for update may be read after a write only once it has been flushed or
    // repositioned; the rewind also goes back to the first byte.
    std::fflush(out);
    std::rewind(out);
    char chunk[4096];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, out)) > 0) {
        answer.output.append(chunk, got);
    }
    std::fclose(out);
    ::DeleteFileW(path);
    // Drops every carriage return, wherever it stands, so "a\r\n" is returned as "a\n".
    answer.output.erase(std::remove(answer.output.begin(), answer.output.end(), '\r'), answer.output.end());
    return answer;
}

}  // namespace

int RunProgram(const std::wstring& program, const std::wstring& arguments, unsigned long timeoutMs, bool pumping) {
    testsupport::CapturedRunOptions options;
    options.timeoutMs = timeoutMs;
    options.pumping = pumping;
    const testsupport::ProcessResult result =
        testsupport::RunCaptured(testsupport::ProgramFolderWithSlash() + program, arguments, options);
    PassOnErrors(result);
    return ExitCodeOf(result);
}

EmulatorDrives::EmulatorDrives(const std::wstring& name) {
    wchar_t temporary[MAX_PATH] = {};
    DWORD length = ::GetTempPathW(MAX_PATH, temporary);
    // GetTempPathW ends the path with a backslash, so none is added before the folder's name.
    std::wstring root = std::wstring(temporary, length) + L"velquora-client-tests";
    ::CreateDirectoryW(root.c_str(), nullptr);
    // The process identifier keeps test programs that run at the same time apart. Within one
    // process the names must differ, since a second object of the same name would empty the first
    // one's folder.
    folder_ = root + L"\\" + name + L"-" + std::to_wstring(::GetCurrentProcessId());
    // Process identifiers are used again, so an earlier run may have left a folder of this name;
    // its drives and logs would spoil the counts.
    testsupport::DeleteFolderTree(folder_);
    ::CreateDirectoryW(folder_.c_str(), nullptr);

    wchar_t previous[MAX_PATH] = {};
    // Must be read before the variable is overwritten below. An empty previous_ tells the
    // destructor to remove the variable.
    DWORD previousLength = ::GetEnvironmentVariableW(L"JMBRIDGE_STATE_DIR", previous, MAX_PATH);
    if (previousLength > 0 && previousLength < MAX_PATH) {
        previous_.assign(previous, previousLength);
    }
    ::SetEnvironmentVariableW(L"JMBRIDGE_STATE_DIR", folder_.c_str());
}

EmulatorDrives::~EmulatorDrives() {
    ::SetEnvironmentVariableW(L"JMBRIDGE_STATE_DIR", previous_.empty() ? nullptr : previous_.c_str());
    // Deleted only after the variable is put back, so the variable does not name a folder that is
    // gone.
    testsupport::DeleteFolderTree(folder_);
}

int EmulatorDrives::Run(const std::wstring& arguments) const {
    // The optional holds an answer even when the exit code is not zero, so a reading that fails is
    // not run a second time.
    if (const std::optional<ReadingAnswer> answer = AnswerReading(arguments)) {
        return answer->exitCode;
    }
    const testsupport::ProcessResult result = testsupport::RunBridgesimLine(arguments);
    PassOnErrors(result);
    return ExitCodeOf(result);
}

int EmulatorDrives::RunPumping(const std::wstring& arguments) const {
    testsupport::CapturedRunOptions options;
    options.pumping = true;
    const testsupport::ProcessResult result = testsupport::RunBridgesimLine(arguments, options);
    PassOnErrors(result);
    return ExitCodeOf(result);
}

std::string EmulatorDrives::LoginLog() const {
    // Sharing for writing lets the log be opened while a writer still has it open.
    base::UniqueFileHandle log(::CreateFileW((folder_ + L"\\logins.log").c_str(), GENERIC_READ,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!log) {
        return {};  // no attempt yet: the library makes the log with its first line
    }
    return testsupport::ReadWholeText(log.get());
}

int EmulatorDrives::LoginAttempts(const std::wstring& serial) const {
    const std::string serialText = testsupport::Narrow(serial);
    int attempts = 0;
    for (const std::string& line : testsupport::Lines(LoginLog())) {
        const std::vector<std::string> words = testsupport::Words(line);
        // The whole first word must be equal, so a serial that merely begins with this one is not
        // counted.
        attempts += !words.empty() && words[0] == serialText ? 1 : 0;
    }
    return attempts;
}

int EmulatorDrives::LateAnswersBegun(const std::wstring& serial, const std::string& entry) const {
    base::UniqueFileHandle log(::CreateFileW((folder_ + L"\\late-answers.log").c_str(), GENERIC_READ,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!log) {
        return 0;  // none yet: the library makes the log with its first line
    }
    const std::string wanted = testsupport::Narrow(serial) + " " + entry;
    int begun = 0;
    for (const std::string& line : testsupport::Lines(testsupport::ReadWholeText(log.get()))) {
        // The entire line has to match, serial, one blank and entry, with nothing after it.
        begun += line == wanted ? 1 : 0;
    }
    return begun;
}

namespace {

// Reads exactly N bytes from 2 * N digits: for N = 2, "0aff" gives 0x0a and 0xff. When it returns
// false, the array may already be partly filled.
template <std::size_t N>
bool ParseHex(const std::string& text, std::array<std::uint8_t, N>& bytes) {
    if (text.size() != 2 * N) {
        return false;
    }
    for (std::size_t i = 0; i < N; ++i) {
        unsigned value = 0;
        if (std::sscanf(text.c_str() + 2 * i, "%2x", &value) != 1) {
            return false;
        }
        bytes[i] = static_cast<std::uint8_t>(value);
    }
    return true;
}

}  // namespace

std::vector<std::string> EmulatorDrives::LoginsSent(const std::wstring& serial,
                                                    const std::vector<std::string>& candidates) const {
    const std::string serialText = testsupport::Narrow(serial);
    std::vector<std::string> sent;
    for (const std::string& line : testsupport::Lines(LoginLog())) {
        const std::vector<std::string> words = testsupport::Words(line);
        if (words.empty() || words[0] != serialText) {
            continue;
        }
        jmsim::StoredPassword stored;
        // Each of the drive's lines yields one entry, even one that is malformed or matches
        // nothing, so positions in the result follow the order of the attempts.
        std::string match = "?";
        if (words.size() == 3 && ParseHex(words[1], stored.salt) && ParseHex(words[2], stored.digest)) {
            // The line holds a salt and a digest, so the password is found by trying the
            // candidates against them; the first that fits is taken.
            for (const std::string& candidate : candidates) {
                if (jmsim::VerifyPassword(candidate, stored)) {
                    match = candidate;
                    break;
                }
            }
        }
        sent.push_back(match);
    }
    return sent;
}

bool EmulatorDrives::AddAndPlug(const std::wstring& serial, const std::wstring& options) const {
    // A failed add stops here, and the plug is not tried.
    return Run(L"add " + serial + L" " + options) == 0 && Run(L"plug " + serial) == 0;
}

std::string EmulatorDrives::Output(const std::wstring& arguments) const {
    if (const std::optional<ReadingAnswer> answer = AnswerReading(arguments)) {
        return answer->output;
    }
    const testsupport::ProcessResult result = testsupport::RunBridgesimLine(arguments);
    PassOnErrors(result);
    return result.output;
}

std::string EmulatorDrives::PasswordState(const std::wstring& serial) const {
    std::vector<std::string> fields = testsupport::ListedFields(Output(L"list"), testsupport::Narrow(serial));
    // In "X attached locked" this is "locked".
    return fields.empty() ? std::string() : fields[2];
}

bool EmulatorDrives::Attached(const std::wstring& serial) const {
    std::vector<std::string> fields = testsupport::ListedFields(Output(L"list"), testsupport::Narrow(serial));
    // False for an unknown drive as well as for a detached one.
    return !fields.empty() && fields[1] == "attached";
}
