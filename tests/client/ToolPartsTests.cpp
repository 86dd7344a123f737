// The command-line tool's parts in this process: its command line read as a table of cases, the
// choice of a drive by letter or key, and the refusal without administrator rights (Wine gives
// every process a full administrator token, so that case is reached through the tool's seam), and
// a tool that runs as another account than the session's user, which uses no sealed copy (also
// through its seam: under Wine the two accounts are always the same).

#include "client/drives/AttachedDrives.h"
#include "client/cli/Tool.h"
#include "client/cli/ToolArguments.h"
#include "client/cli/ToolConsole.h"
#include "ToolInProcess.h"
#include "client/text/LanguageFile.h"

#include "Emulator.h"
#include "base/Win32Handles.h"
#include "client/trust/TrustedPasswords.h"
#include "common/PasswordField.h"

#include <gtest/gtest.h>

#include <cstring>
#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

namespace {

// One command line and what ParseToolArguments should make of it. TableOfCommandLines compares the
// fields after `problem` only when `problem` is None; in a failing row they are filled in but have
// no effect on the result.
struct ArgumentCase {
    std::vector<std::wstring> line;
    ArgumentProblem problem;
    ToolCommand command;
    std::wstring drive;
    bool json;
    bool passwordFromStandardInput;
    std::wstring confirmKey;
    // Last and defaulted, so that a row without --trusted can leave it out.
    bool trusted = false;
};

// The rows pin that options may stand before the command, that the command's case does not matter
// and that the drive is kept as typed: `--json UNLOCK E: --password-stdin` gives Unlock with drive
// "E:", and `lock e` keeps "e". A second plain argument is judged by its command: `status E: F:`
// is an extra argument, but `unlock E: secret` counts as a password given, since unlock is a
// command that takes one.
const ArgumentCase kArgumentCases[] = {
    {{L"status"}, ArgumentProblem::None, ToolCommand::Status, L"", false, false, L""},
    {{L"status", L"--json"}, ArgumentProblem::None, ToolCommand::Status, L"", true, false, L""},
    {{L"--json", L"UNLOCK", L"E:", L"--password-stdin"}, ArgumentProblem::None, ToolCommand::Unlock, L"E:", true, true, L""},
    {{L"change-password", L"--password-stdin", L"ABC123456789"}, ArgumentProblem::None, ToolCommand::ChangePassword,
     L"ABC123456789", false, true, L""},
    {{L"reset", L"F:", L"--confirm", L"KEY1"}, ArgumentProblem::None, ToolCommand::Reset, L"F:", false, false, L"KEY1"},
    {{L"reset", L"--confirm=KEY2"}, ArgumentProblem::None, ToolCommand::Reset, L"", false, false, L"KEY2"},
    {{L"lock", L"e"}, ArgumentProblem::None, ToolCommand::Lock, L"e", false, false, L""},
    {{L"unlock", L"--trusted", L"E:"}, ArgumentProblem::None, ToolCommand::Unlock, L"E:", false, false, L"", true},
    {{L"forget", L"CLITOOL00001", L"--json"}, ArgumentProblem::None, ToolCommand::Forget, L"CLITOOL00001", true, false,
     L""},
    {{L"trusted", L"--json"}, ArgumentProblem::None, ToolCommand::Trusted, L"", true, false, L""},
    {{L"trusted", L"E:"}, ArgumentProblem::ExtraArgument, ToolCommand::Trusted, L"", false, false, L""},
    {{L"lock", L"E:", L"--force"}, ArgumentProblem::None, ToolCommand::Lock, L"E:", false, false, L""},
    {{L"status", L"--force"}, ArgumentProblem::ExtraArgument, ToolCommand::Status, L"", false, false, L""},
    // The sealed copy stands in for a password on unlock only.
    {{L"unlock", L"E:", L"--trusted", L"--password-stdin"}, ArgumentProblem::ExtraArgument, ToolCommand::Unlock, L"",
     false, true, L"", true},
    {{L"status", L"--trusted"}, ArgumentProblem::ExtraArgument, ToolCommand::Status, L"", false, false, L"", true},
    {{L"forget", L"E:", L"--trusted"}, ArgumentProblem::ExtraArgument, ToolCommand::Forget, L"", false, false, L"", true},
    // The computer's setting takes on or off, never a drive.
    {{L"auto-lock", L"on"}, ArgumentProblem::None, ToolCommand::AutoLock, L"", false, false, L""},
    {{L"auto-lock", L"OFF", L"--json"}, ArgumentProblem::None, ToolCommand::AutoLock, L"", true, false, L""},
    {{L"auto-lock"}, ArgumentProblem::None, ToolCommand::AutoLock, L"", false, false, L""},
    {{L"auto-lock", L"E:"}, ArgumentProblem::ExtraArgument, ToolCommand::AutoLock, L"", false, false, L""},
    {{L"auto-lock", L"on", L"off"}, ArgumentProblem::ExtraArgument, ToolCommand::AutoLock, L"", false, false, L""},
    {{L"unlock", L"--help"}, ArgumentProblem::None, ToolCommand::Help, L"", false, false, L""},
    {{L"/?"}, ArgumentProblem::None, ToolCommand::Help, L"", false, false, L""},
    {{}, ArgumentProblem::NoCommand, ToolCommand::Help, L"", false, false, L""},
    {{L"--json"}, ArgumentProblem::NoCommand, ToolCommand::Help, L"", true, false, L""},
    {{L"open", L"E:"}, ArgumentProblem::UnknownCommand, ToolCommand::Help, L"", false, false, L""},
    {{L"status", L"--verbose"}, ArgumentProblem::UnknownOption, ToolCommand::Status, L"", false, false, L""},
    {{L"reset", L"E:", L"--confirm"}, ArgumentProblem::MissingValue, ToolCommand::Reset, L"", false, false, L""},
    {{L"status", L"E:", L"F:"}, ArgumentProblem::ExtraArgument, ToolCommand::Status, L"", false, false, L""},
    {{L"remove-password", L"E:", L"--password-stdin"}, ArgumentProblem::ExtraArgument, ToolCommand::RemovePassword,
     L"", false, true, L""},
    {{L"unlock", L"E:", L"--confirm", L"K"}, ArgumentProblem::ExtraArgument, ToolCommand::Unlock, L"", false, false, L"K"},
    // A password on the command line, in any of its usual forms.
    {{L"unlock", L"E:", L"secret"}, ArgumentProblem::PasswordGiven, ToolCommand::Unlock, L"", false, false, L""},
    {{L"set-password", L"E:", L"new", L"new"}, ArgumentProblem::PasswordGiven, ToolCommand::SetPassword, L"", false, false, L""},
    {{L"unlock", L"--password", L"secret"}, ArgumentProblem::PasswordGiven, ToolCommand::Help, L"", false, false, L""},
    {{L"unlock", L"--password=secret"}, ArgumentProblem::PasswordGiven, ToolCommand::Help, L"", false, false, L""},
    {{L"unlock", L"-p", L"secret"}, ArgumentProblem::PasswordGiven, ToolCommand::Help, L"", false, false, L""},
    {{L"unlock", L"/pw", L"secret"}, ArgumentProblem::PasswordGiven, ToolCommand::Help, L"", false, false, L""},
    {{L"change-password", L"--New-Password", L"x"}, ArgumentProblem::PasswordGiven, ToolCommand::Help, L"", false, false, L""},
    {{L"unlock", L"-pw:hunter2"}, ArgumentProblem::PasswordGiven, ToolCommand::Help, L"", false, false, L""},
    {{L"unlock", L"--pass=hunter2"}, ArgumentProblem::PasswordGiven, ToolCommand::Help, L"", false, false, L""},
    {{L"unlock", L"/p:x"}, ArgumentProblem::PasswordGiven, ToolCommand::Help, L"", false, false, L""},
    {{L"unlock", L"E:", L"/P:x"}, ArgumentProblem::PasswordGiven, ToolCommand::Help, L"", false, false, L""},
    {{L"set-password", L"--PassPhrase=x"}, ArgumentProblem::PasswordGiven, ToolCommand::Help, L"", false, false, L""},
    {{L"change-password", L"-pwd=x"}, ArgumentProblem::PasswordGiven, ToolCommand::Help, L"", false, false, L""},
    {{L"unlock", L"--secret=x"}, ArgumentProblem::PasswordGiven, ToolCommand::Help, L"", false, false, L""},
};

// An option the tool does not know is named without the value it carries.
TEST(ToolArgumentsTest, UnknownOptionIsNamedWithoutItsValue) {
    // The expected name ends at the first ':' or '=', whichever comes first: `-x:hunter2=more` is
    // named "-x". Beside a command that reads a password nothing is named, even when the option
    // stands first, as in `/Summer24 change-password`, so the parser has to know the command
    // before it reports the option.
    const struct {
        std::vector<std::wstring> line;
        std::wstring offending;
    } cases[] = {
        {{L"status", L"--colour=hunter2"}, L"--colour"},
        // Beside a command that reads a password, an unknown option may be the password itself.
        {{L"unlock", L"--colour=hunter2"}, L""},
        {{L"set-password", L"/Summer24"}, L""},
        {{L"/Summer24", L"change-password"}, L""},
        {{L"status", L"/k:hunter2"}, L"/k"},
        {{L"status", L"-x:hunter2=more"}, L"-x"},
        {{L"status", L"--verbose"}, L"--verbose"},
    };
    for (const auto& step : cases) {
        // The trace prints the second argument, so each row needs at least two.
        SCOPED_TRACE(std::string(step.line[1].begin(), step.line[1].end()));
        const ParsedArguments parsed = ParseToolArguments(step.line);
        EXPECT_EQ(parsed.problem, ArgumentProblem::UnknownOption);
        EXPECT_EQ(parsed.offending, step.offending);
    }
}

TEST(ToolArgumentsTest, DriveLetterForms) {
    // A letter is one alphabetic character of either case, alone or followed by ":" or ":\".
    // Anything longer, such as "E:x" or "E:\x", is not a letter, and neither is the digit in "1:".
    // ChooseDrive's cases below lean on the same forms.
    const struct {
        const wchar_t* text;
        bool letter;
    } cases[] = {
        {L"E", true}, {L"e:", true}, {L"E:\\", true}, {L"", false}, {L"EF", false}, {L"E:x", false},
        {L"1:", false}, {L"inj123", false}, {L"CLITOOL00001", false}, {L"E:\\x", false},
    };
    for (const auto& step : cases) {
        EXPECT_EQ(NamesDriveLetter(step.text), step.letter) << std::string(step.text, step.text + std::wcslen(step.text));
    }
}

TEST(ToolArgumentsTest, TableOfCommandLines) {
    for (const ArgumentCase& step : kArgumentCases) {
        // The arguments are joined only to label a failure. The narrowing copies each wide
        // character to one char, which keeps the text readable as long as the table's lines stay
        // ASCII.
        std::wstring line;
        for (const std::wstring& argument : step.line) line += argument + L" ";
        SCOPED_TRACE(std::string(line.begin(), line.end()));
        const ParsedArguments parsed = ParseToolArguments(step.line);
        EXPECT_EQ(parsed.problem, step.problem);
        // Checked before the early `continue` below, because that skips every row with a problem.
        // For a password given, `offending` must be empty: what it holds is meant for a message,
        // and would put the password on the screen or in a script's log.
        if (step.problem == ArgumentProblem::PasswordGiven) {
            EXPECT_TRUE(parsed.offending.empty()) << "a password is never repeated";
        }
        if (step.problem != ArgumentProblem::None) {
            continue;
        }
        EXPECT_EQ(parsed.arguments.command, step.command);
        EXPECT_EQ(parsed.arguments.drive, step.drive);
        EXPECT_EQ(parsed.arguments.json, step.json);
        EXPECT_EQ(parsed.arguments.passwordFromStandardInput, step.passwordFromStandardInput);
        EXPECT_EQ(parsed.arguments.confirmKey, step.confirmKey);
        EXPECT_EQ(parsed.arguments.trusted, step.trusted);
    }
}

// Builds a drive as ChooseDrive sees it. `letters` holds one character for each volume, so "EF" is
// a drive reachable as E: and as F:. Each drive gets the same path "x", which leaves only the key
// and the letters to tell two of them apart.
AttachedDrive Drive(const char* key, const char* letters) {
    AttachedDrive drive;
    drive.target.key = key;
    drive.target.path.bytes[0] = 'x';
    drive.letters = letters;
    return drive;
}

TEST(ToolDriveChoiceTest, ByLetterKeyOrTheOnlyDrive) {
    const std::vector<AttachedDrive> two = {Drive("SERIAL000001", "EF"), Drive("SERIAL000002", "GH")};
    const std::vector<AttachedDrive> one = {Drive("SERIAL000001", "EF")};
    // `position` is the index into `drives` and is compared only when the outcome is Chosen; the
    // other rows carry 0 as a filler.
    struct Case {
        const std::vector<AttachedDrive>* drives;
        const wchar_t* name;
        DriveChoice::Outcome outcome;
        std::size_t position;
    };
    // Named rather than written in the table, because each case keeps a pointer to its list and
    // the list must outlive the loop.
    const std::vector<AttachedDrive> none;
    // Any of a drive's letters picks it: with "EF" and "GH" attached, "h" gives position 1 and
    // "F:\" gives 0. A key matches in any case but only as a whole, so "SERIAL00000", a prefix of
    // both keys, finds nothing. An empty name is accepted only when exactly one drive is there.
    // With no drive at all the outcome is NoDrive, even if a name was given.
    const Case cases[] = {
        {&two, L"G:", DriveChoice::Outcome::Chosen, 1},     {&two, L"h", DriveChoice::Outcome::Chosen, 1},
        {&two, L"F:\\", DriveChoice::Outcome::Chosen, 0},   {&two, L"serial000002", DriveChoice::Outcome::Chosen, 1},
        {&two, L"SERIAL00000", DriveChoice::Outcome::NoSuchDrive, 0},
        {&two, L"Q:", DriveChoice::Outcome::NoSuchDrive, 0}, {&two, L"E:x", DriveChoice::Outcome::NoSuchDrive, 0},
        {&two, L"", DriveChoice::Outcome::SeveralDrives, 0}, {&one, L"", DriveChoice::Outcome::Chosen, 0},
        {&none, L"", DriveChoice::Outcome::NoDrive, 0},      {&none, L"E:", DriveChoice::Outcome::NoDrive, 0},
    };
    for (const Case& step : cases) {
        SCOPED_TRACE(std::wstring(step.name).size());
        const DriveChoice choice = ChooseDrive(*step.drives, step.name);
        EXPECT_EQ(choice.outcome, step.outcome);
        if (step.outcome == DriveChoice::Outcome::Chosen) {
            EXPECT_EQ(choice.position, step.position);
        }
    }
}

TEST(ToolDriveChoiceTest, TwoDrivesWithOneKeyAreNamedByLetterOnly) {
    // Both drives report the same key, so the key cannot decide between them and the choice must
    // fail instead of taking the first. Their letters still differ: "G:" leads to position 1 and
    // "F" to position 0.
    const std::vector<AttachedDrive> twins = {Drive("SERIAL000001", "EF"), Drive("SERIAL000001", "GH")};
    EXPECT_EQ(ChooseDrive(twins, L"serial000001").outcome, DriveChoice::Outcome::SameKeyTwice);
    const DriveChoice second = ChooseDrive(twins, L"G:");
    EXPECT_EQ(second.outcome, DriveChoice::Outcome::Chosen);
    EXPECT_EQ(second.position, 1u);
    EXPECT_EQ(ChooseDrive(twins, L"F").position, 0u);
}

TEST(AttachedDrivesTest, UnitsMakeDrivesAndTwinsStayTwo) {
    // Only the key and the disk flag vary between units here; the two strings in the middle stay
    // empty.
    auto unit = [](const char* key, bool disk) { return ListedUnit{key, "", "", disk}; };
    // `drives` lists, for each expected drive, the indexes of its units in `units`, with the disk
    // unit first.
    struct Case {
        const char* name;
        std::vector<ListedUnit> units;
        std::vector<std::vector<std::size_t>> drives;
    };
    // A second disk unit with a key already seen starts another drive, so disk, CD, disk, CD under
    // key "A" become {0, 1} and {2, 3}. When the CD-ROM unit is listed first, the group is still
    // {1, 0}. A unit without a key is left out, but the indexes keep counting it: the remaining
    // drive is {1}, not {0}.
    const Case cases[] = {
        {"one drive", {unit("A", true), unit("A", false)}, {{0, 1}}},
        {"two drives", {unit("A", true), unit("A", false), unit("B", true), unit("B", false)}, {{0, 1}, {2, 3}}},
        {"two drives with one key", {unit("A", true), unit("A", false), unit("A", true), unit("A", false)},
         {{0, 1}, {2, 3}}},
        {"the CD-ROM unit listed first", {unit("A", false), unit("A", true)}, {{1, 0}}},
        {"a unit without key", {unit("", true), unit("A", true)}, {{1}}},
        {"a disk unit alone", {unit("A", true)}, {{0}}},
    };
    for (const Case& test : cases) {
        const std::vector<UnitGroup> groups = GroupUnits(test.units);
        // This has to be an ASSERT: the loop below indexes `test.drives` by the number of groups,
        // and would read past its end if there were more groups than expected.
        ASSERT_EQ(groups.size(), test.drives.size()) << test.name;
        for (std::size_t i = 0; i < groups.size(); ++i) {
            EXPECT_EQ(groups[i].units, test.drives[i]) << test.name;
        }
    }
}

TEST(AttachedDrivesTest, AnActionFindsItsOwnUnitOrTheOnlyDriveWithItsKey) {
    // Unlike Drive above, this helper sets a path for each drive, since FindNamedDrive weighs the
    // path as well as the key.
    auto drive = [](const char* key, const char* path) {
        AttachedDrive listed;
        listed.target.key = key;
        std::strncpy(listed.target.path.bytes, path, sizeof listed.target.path.bytes - 1);
        return listed;
    };
    auto target = [&](const char* key, const char* path) { return drive(key, path).target; };
    const std::vector<AttachedDrive> twins = {drive("A", "p1"), drive("A", "p2"), drive("B", "p3")};
    // The result points into the list that was passed, so the tests compare addresses, and `twins`
    // must stay unchanged while a result is in use. Key and path together win first: "A" at "p2"
    // is the second twin. If the path is not found, the key alone is enough only when one drive
    // has it, as "B" does. A matching path under a different key never counts.
    EXPECT_EQ(FindNamedDrive(twins, target("A", "p2")), &twins[1]);
    EXPECT_EQ(FindNamedDrive(twins, target("A", "p9")), nullptr);  // which of the two: never a guess
    EXPECT_EQ(FindNamedDrive(twins, target("B", "p9")), &twins[2]);  // back under another path
    EXPECT_EQ(FindNamedDrive(twins, target("C", "p3")), nullptr);   // another drive where it stood
    EXPECT_EQ(CountWithKey(twins, "A"), 2u);
}

// Without administrator rights every command ends at once with its own code and one line,
// before any drive is asked; the help is still shown.
TEST(ToolElevationTest, WithoutRightsOneLineAndItsOwnCode) {
    // The refusal is compared word for word below, so the language has to be fixed first.
    languageFile = L"English.ini";
    for (const std::vector<std::wstring>& line : std::vector<std::vector<std::wstring>>{
             {L"status"}, {L"unlock", L"E:", L"--password-stdin"}, {L"reset", L"E:", L"--confirm", L"K"}}) {
        const CapturedRun run = RunCaptured(line, &NotElevated);
        EXPECT_EQ(run.code, ToolExit::NotElevated);
        // The number is pinned beside the name because scripts test the exit code: renumbering the
        // enum would pass the check above and still break them.
        EXPECT_EQ(static_cast<int>(run.code), 7);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.errors,
                  "vqssd needs an elevated command prompt: open the prompt with \"Run as administrator\" and try "
                  "again.\r\n");
    }
    // Help is the exception to the refusal: it succeeds without rights, and its text lists the
    // very code that the other commands end with.
    const CapturedRun help = RunCaptured({L"--help"}, &NotElevated);
    EXPECT_EQ(help.code, ToolExit::Success);
    EXPECT_NE(help.output.find("7  not-elevated"), std::string::npos);
    // With rights the same seam lets the command through (here to the usage check).
    const CapturedRun elevated = RunCaptured({L"status", L"--verbose"}, &Elevated);
    EXPECT_EQ(elevated.code, ToolExit::Usage);
}

// Without rights, with --json in either form: one object on standard output that says so, the
// reason on standard error, whatever the command.
TEST(ToolElevationTest, WithoutRightsAsJson) {
    languageFile = L"English.ini";
    // `subject` is the end of the JSON object. Status reports a list, so it ends with an empty
    // "drives" array, while a command for one drive ends with a null "drive". The lines also cover
    // other spellings of the options: "/json", "-JSON" and "/confirm:K".
    const struct {
        std::vector<std::wstring> line;
        const char* command;
        const char* subject;
    } cases[] = {
        {{L"status", L"/json"}, "\"command\":\"status\"", "\"drives\":[]}"},
        {{L"--json", L"unlock", L"E:", L"--password-stdin"}, "\"command\":\"unlock\"", "\"drive\":null}"},
        {{L"reset", L"E:", L"/confirm:K", L"-JSON"}, "\"command\":\"reset\"", "\"drive\":null}"},
    };
    for (const auto& step : cases) {
        const CapturedRun run = RunCaptured(step.line, &NotElevated);
        EXPECT_EQ(run.code, ToolExit::NotElevated);
        // Searching backwards from position 0 can only match at the very start, so this also fails
        // if anything is printed before the object.
        EXPECT_EQ(run.output.rfind("{\"schemaVersion\":1,", 0), 0u) << run.output;
        EXPECT_NE(run.output.find(step.command), std::string::npos) << run.output;
        // These fields are matched as one string, so their order and the absence of spaces are
        // part of what is checked.
        EXPECT_NE(run.output.find("\"result\":\"not-elevated\",\"exitCode\":7,\"reason\":\"notElevated\",\"error\":null,"),
                  std::string::npos)
            << run.output;
        // The closing brace and the line break are matched together, which ties the subject to the
        // end of a line.
        EXPECT_NE(run.output.find(std::string(step.subject) + "\r\n"), std::string::npos) << run.output;
        // The search starts after the opening brace; another '{' would mean a nested or a second
        // object.
        EXPECT_EQ(run.output.find('{', 1), std::string::npos) << "one object: " << run.output;
        EXPECT_NE(run.errors.find("elevated command prompt"), std::string::npos) << run.errors;
    }
}

// Text written to a pipe or a file is in the code page the system's own console tools use there:
// the console's output code page, or the OEM code page without a console.
TEST(ToolConsoleTest, RedirectedTextInTheConsoleToolsCodePage) {
    // The first argument is the console's output code page and the second the OEM one. A first
    // argument of 0 means that there is no console, and only then does the second count.
    EXPECT_EQ(RedirectedCodePage(850, 437), 850u);
    EXPECT_EQ(RedirectedCodePage(65001, 437), 65001u);
    EXPECT_EQ(RedirectedCodePage(0, 437), 437u) << "no console: the OEM code page";
    EXPECT_EQ(RedirectedCodePage(0, 936), 936u);

    // German, whose refusal holds an umlaut: code page 850's single bytes, not UTF-8.
    languageFile = L"Deusce.ini";
    // Looked up while the German file is selected, as the three runs below need it too.
    const std::wstring expected = GetLangText(L"CLI_Not_Elevated") + L"\r\n";
    const CapturedRun oem = RunCaptured({L"status"}, &NotElevated, nullptr, 850);
    const CapturedRun utf8 = RunCaptured({L"status"}, &NotElevated, nullptr, CP_UTF8);
    const CapturedRun json = RunCaptured({L"status", L"--json"}, &NotElevated, nullptr, 850);
    // Back to English before the first assertion, since a failing ASSERT leaves the test at once
    // and would hand German texts to the tests after it.
    languageFile = L"English.ini";
    // Encodes the expected text with the usual two calls: the first, without a buffer, returns the
    // number of bytes, and the second fills a string of that size. The length is passed
    // explicitly, so no terminating null is counted or written.
    auto encoded = [&](UINT codePage) {
        const int bytes = ::WideCharToMultiByte(codePage, 0, expected.data(), static_cast<int>(expected.size()),
                                                nullptr, 0, nullptr, nullptr);
        std::string text(static_cast<std::size_t>(bytes), '\0');
        (void)::WideCharToMultiByte(codePage, 0, expected.data(), static_cast<int>(expected.size()), text.data(),
                                    bytes, nullptr, nullptr);
        return text;
    };
    // Without such a letter the comparison below would prove nothing, because ASCII text has the
    // same bytes in both code pages. With one they differ: "ü" is the single byte 0x81 in code
    // page 850 and the two bytes 0xC3 0xBC in UTF-8.
    ASSERT_NE(expected.find_first_of(L"\u00e4\u00f6\u00fc\u00df"), std::wstring::npos) << "a text with an umlaut";
    EXPECT_EQ(oem.errors, encoded(850));
    EXPECT_NE(oem.errors, encoded(CP_UTF8)) << "not UTF-8";
    EXPECT_EQ(utf8.errors, encoded(CP_UTF8)) << "chcp 65001 makes it UTF-8";
    // The JSON form is ASCII in any code page.
    for (unsigned char byte : json.output) {
        // The loop variable is an unsigned char for this comparison: where char is signed, a byte
        // such as 0x81 would be negative and pass as less than 0x80.
        EXPECT_LT(byte, 0x80u) << json.output;
    }
}

// Answers the runsAsSessionUser seam, where false means that the tool's account is not the
// session's user.
bool AnotherAccount() { return false; }

// Run as another account than the session's user (a standard user's prompt elevated by an
// administrator), the tool neither shows, uses nor deletes the store's copies: status says no
// drive is trusted, forget and unlock --trusted are refused with the reason, and the copy and the
// locked drive are as they were.
TEST(ToolTrustTest, AnotherAccountUsesNoCopy) {
    languageFile = L"English.ini";
    const trust::TrustedPasswords store;
    // Starts from an empty store, so that a copy left by an earlier run cannot decide a result.
    ASSERT_EQ(store.ForgetAll(), static_cast<DWORD>(ERROR_SUCCESS));
    EmulatorDrives drives(L"tool-account");
    ASSERT_TRUE(drives.AddAndPlug(L"CLITRUST0001", L"--disk-letter E --cd-letter F --password first123 --locked"));
    PasswordField password;
    ASSERT_TRUE(password.Assign("first123"));
    // The copy holds the emulated drive's real password. It would therefore unlock the drive if it
    // were used, which is what gives the refusals below their meaning.
    ASSERT_EQ(store.Store("CLITRUST0001", password), static_cast<DWORD>(ERROR_SUCCESS));
    password.Clear();

    const CapturedRun status = RunCaptured({L"status", L"--json"}, &Elevated, &AnotherAccount);
    EXPECT_EQ(status.code, ToolExit::Success) << status.errors;
    EXPECT_NE(status.output.find("\"key\":\"CLITRUST0001\""), std::string::npos) << status.output;
    EXPECT_NE(status.output.find("\"trusted\":false"), std::string::npos) << status.output;
    // Looking for the key and "trusted":false is not enough on its own; this makes sure that no
    // entry in the output claims the opposite.
    EXPECT_EQ(status.output.find("\"trusted\":true"), std::string::npos) << status.output;

    const std::string reason =
        "Passwords kept on this computer are used only when vqssd runs as the signed-in user; this prompt runs as "
        "another account.\r\n";
    for (const wchar_t* command : {L"forget", L"unlock"}) {
        std::vector<std::wstring> line = {command, L"E:"};
        // Only unlock takes --trusted. With forget it would be an extra argument, and the run
        // would end as a usage error before the account mattered.
        if (std::wstring(command) == L"unlock") {
            line.push_back(L"--trusted");
        }
        const CapturedRun refused = RunCaptured(line, &Elevated, &AnotherAccount);
        EXPECT_EQ(refused.code, ToolExit::Refused);
        EXPECT_EQ(refused.errors, reason);
        // Checked after each command: forget runs first, and if it had deleted the copy, the
        // refusal of unlock would no longer show that an existing copy goes unused.
        EXPECT_TRUE(store.IsTrusted("CLITRUST0001"));
    }
    EXPECT_EQ(drives.PasswordState(L"CLITRUST0001"), "locked");
    // Nor are the copies listed, or one forgotten without its drive.
    for (const std::vector<std::wstring>& line :
         std::vector<std::vector<std::wstring>>{{L"trusted"}, {L"forget", L"CLITRUST0009"}}) {
        // No drive or copy with the key CLITRUST0009 is set up here, and the reason given is still
        // the account, not a missing copy.
        const CapturedRun refused = RunCaptured(line, &Elevated, &AnotherAccount);
        EXPECT_EQ(refused.code, ToolExit::Refused);
        EXPECT_EQ(refused.errors, reason);
    }

    // The session's own user: the same store's copy unlocks the drive.
    const CapturedRun unlocked = RunCaptured({L"unlock", L"E:", L"--trusted"}, &Elevated, [] { return true; });
    // The drive, the copy and the rights are the same as above and only the account's answer has
    // changed, so the earlier refusals came from the account and not from a copy that does not
    // fit.
    EXPECT_EQ(unlocked.code, ToolExit::Success) << unlocked.errors;
    EXPECT_EQ(drives.PasswordState(L"CLITRUST0001"), "unlocked");
    // Leaves no copy behind for tests that use the same store.
    EXPECT_EQ(store.ForgetAll(), static_cast<DWORD>(ERROR_SUCCESS));
}

// The tool's texts come from the same language files in every language.
TEST(ToolTextsTest, GermanTextsFromTheGermanFile) {
    languageFile = L"Deusce.ini";
    const CapturedRun run = RunCaptured({L"status"}, &NotElevated);
    // Restored before the check, so that the tests that follow start in English whatever its
    // outcome.
    languageFile = L"English.ini";
    EXPECT_NE(run.errors.find("Administratorrechten"), std::string::npos) << run.errors;
}

}  // namespace
