#pragma once
// The tool's command line, read apart from any drive: the command, the drive it names and the
// options, each in either form ("--json", "/json"; names without case). A password never stands
// on it: whatever looks like one is refused, and nothing that may be one is repeated.

#include <optional>
#include <string>
#include <vector>

enum class ToolCommand {
    Help,
    Status,
    Unlock,
    Lock,
    SetPassword,
    ChangePassword,
    RemovePassword,
    Reset,
    Forget,
    AutoLock,
    Trusted,
};

struct ToolArguments {
    ToolCommand command = ToolCommand::Help;
    bool commandGiven = false;  // a known command stands on the line (also when it is at fault)
    std::wstring drive;  // a letter ("E:", "E") or an identity key; empty: the one attached drive
    bool json = false;  // set whenever the line asks for it, also when the line is at fault
    bool passwordFromStandardInput = false;
    bool confirmGiven = false;
    std::wstring confirmKey;
    bool trusted = false;  // unlock --trusted: with this computer's sealed copy, no password read
    // auto-lock on|off: the computer's setting to lock the drives with it; none: show it.
    std::optional<bool> autoLock;
    bool force = false;    // lock --force: volumes dismounted even with files open
};

enum class ArgumentProblem {
    None,
    NoCommand,        // nothing given: the help is shown, as a usage error
    UnknownCommand,
    UnknownOption,    // `offending` is its name without a value; empty when it may be a password
    MissingValue,     // --confirm without its key
    ExtraArgument,    // a second drive, or an option the command does not take
    PasswordGiven,    // a password on the command line
};

struct ParsedArguments {
    ArgumentProblem problem = ArgumentProblem::None;
    std::wstring offending;  // the argument at fault (never echoed for PasswordGiven)
    ToolArguments arguments;
};

[[nodiscard]] ParsedArguments ParseToolArguments(const std::vector<std::wstring>& arguments);

// Whether the command reads a password (and a drive named on its line might be one instead).
[[nodiscard]] bool TakesPassword(ToolCommand command) noexcept;
// Whether the text is a drive letter as the tool takes one: "E", "E:" or "E:\".
[[nodiscard]] bool NamesDriveLetter(const std::wstring& drive) noexcept;

// The command's name as typed ("set-password"), for texts and the JSON form.
[[nodiscard]] const char* CommandName(ToolCommand command) noexcept;
