#pragma once
// The tool's command line, read apart from any drive: the command, the drive it names and the
// options. A password never stands on it: whatever looks like one is refused.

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
};

struct ToolArguments {
    ToolCommand command = ToolCommand::Help;
    std::wstring drive;  // a letter ("E:", "E") or an identity key; empty: the one attached drive
    bool json = false;
    bool passwordFromStandardInput = false;
    bool confirmGiven = false;
    std::wstring confirmKey;
    bool trusted = false;  // unlock --trusted: with this computer's sealed copy, no password read
    // auto-lock on|off: the computer's setting to lock the drives with it; none: show it.
    std::optional<bool> autoLock;
};

enum class ArgumentProblem {
    None,
    NoCommand,        // nothing given: the help is shown, as a usage error
    UnknownCommand,
    UnknownOption,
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
