#include "client/cli/ToolArguments.h"

#include <cwctype>

namespace {

struct CommandEntry {
    const wchar_t* name;
    ToolCommand command;
};

constexpr CommandEntry kCommands[] = {
    {L"status", ToolCommand::Status},
    {L"unlock", ToolCommand::Unlock},
    {L"lock", ToolCommand::Lock},
    {L"set-password", ToolCommand::SetPassword},
    {L"change-password", ToolCommand::ChangePassword},
    {L"remove-password", ToolCommand::RemovePassword},
    {L"reset", ToolCommand::Reset},
    {L"forget", ToolCommand::Forget},
    {L"auto-lock", ToolCommand::AutoLock},
    {L"help", ToolCommand::Help},
};

bool IsHelpOption(const std::wstring& argument) {
    return argument == L"--help" || argument == L"-h" || argument == L"/?" || argument == L"-?";
}

std::wstring Lowercase(std::wstring text) {
    for (wchar_t& character : text) {
        character = static_cast<wchar_t>(std::towlower(character));
    }
    return text;
}

// An option's name without its dashes or slash and without a value after ':' or '='.
std::wstring OptionName(const std::wstring& argument) {
    const std::size_t start = argument.find_first_not_of(L"-/");
    if (start == std::wstring::npos) {
        return {};
    }
    const std::size_t end = argument.find_first_of(L":=", start);
    return argument.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
}

// Whether an option carries a value of its own ("--name=value", "/name:value").
bool CarriesValue(const std::wstring& argument) {
    const std::size_t start = argument.find_first_not_of(L"-/");
    return start != std::wstring::npos && argument.find_first_of(L":=", start) != std::wstring::npos;
}

// "-x", "--name", or "/x" with a name of at most three characters ("/k:value" counts too).
bool IsOption(const std::wstring& argument) {
    return argument.size() > 1 && (argument[0] == L'-' || (argument[0] == L'/' && OptionName(argument).size() <= 3));
}

// An option that would carry a password: --password, --password=X, -p, /p:X, -pw:X, --pass=X,
// --new-password ...
bool NamesPassword(const std::wstring& argument) {
    if (argument.empty() || (argument[0] != L'-' && argument[0] != L'/')) {
        return false;
    }
    const std::wstring lower = Lowercase(argument);
    if (lower == L"--password-stdin") {
        return false;
    }
    const std::wstring name = Lowercase(OptionName(argument));
    return lower.find(L"password") != std::wstring::npos || lower.find(L"passwd") != std::wstring::npos ||
           name == L"p" || name == L"pw" || name == L"pwd" || name.rfind(L"pass", 0) == 0 ||
           name.rfind(L"secret", 0) == 0;
}



}  // namespace

bool TakesPassword(ToolCommand command) noexcept {
    return command == ToolCommand::Unlock || command == ToolCommand::SetPassword ||
           command == ToolCommand::ChangePassword;
}

bool NamesDriveLetter(const std::wstring& drive) noexcept {
    const std::size_t length = drive.size();
    if (length == 0 || length > 3 || !((drive[0] >= L'A' && drive[0] <= L'Z') || (drive[0] >= L'a' && drive[0] <= L'z'))) {
        return false;
    }
    return length == 1 || (drive[1] == L':' && (length == 2 || drive[2] == L'\\'));
}

const char* CommandName(ToolCommand command) noexcept {
    switch (command) {
        case ToolCommand::Status: return "status";
        case ToolCommand::Unlock: return "unlock";
        case ToolCommand::Lock: return "lock";
        case ToolCommand::SetPassword: return "set-password";
        case ToolCommand::ChangePassword: return "change-password";
        case ToolCommand::RemovePassword: return "remove-password";
        case ToolCommand::Reset: return "reset";
        case ToolCommand::Forget: return "forget";
        case ToolCommand::AutoLock: return "auto-lock";
        case ToolCommand::Help: break;
    }
    return "help";
}

ParsedArguments ParseToolArguments(const std::vector<std::wstring>& arguments) {
    ParsedArguments parsed;
    ToolArguments& result = parsed.arguments;
    if (arguments.empty()) {
        parsed.problem = ArgumentProblem::NoCommand;
        return parsed;
    }
    // A password anywhere on the line is refused first, whatever else is wrong with it.
    for (const std::wstring& argument : arguments) {
        if (NamesPassword(argument)) {
            parsed.problem = ArgumentProblem::PasswordGiven;
            return parsed;
        }
    }
    bool commandSeen = false;
    bool helpAsked = false;
    std::vector<std::wstring> positionals;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::wstring& argument = arguments[i];
        if (IsHelpOption(argument)) {
            helpAsked = true;
        } else if (argument == L"--json") {
            result.json = true;
        } else if (argument == L"--password-stdin") {
            result.passwordFromStandardInput = true;
        } else if (argument == L"--trusted") {
            result.trusted = true;
        } else if (argument == L"--confirm" || argument.rfind(L"--confirm=", 0) == 0) {
            if (argument == L"--confirm") {
                if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
                    parsed.problem = ArgumentProblem::MissingValue;
                    parsed.offending = argument;
                    return parsed;
                }
                result.confirmKey = arguments[++i];
            } else {
                result.confirmKey = argument.substr(10);
            }
            result.confirmGiven = true;
        } else if (IsOption(argument)) {
            // The option is named, its value never: it may be a secret under a name not foreseen.
            parsed.problem = ArgumentProblem::UnknownOption;
            parsed.offending = CarriesValue(argument)
                                   ? argument.substr(0, argument.find_first_of(L":=", argument.find_first_not_of(L"-/")))
                                   : argument;
            return parsed;
        } else if (!commandSeen) {
            commandSeen = true;
            bool known = false;
            for (const CommandEntry& entry : kCommands) {
                if (Lowercase(argument) == entry.name) {
                    result.command = entry.command;
                    known = true;
                }
            }
            if (!known) {
                parsed.problem = ArgumentProblem::UnknownCommand;
                parsed.offending = argument;
                return parsed;
            }
        } else {
            positionals.push_back(argument);
        }
    }
    if (helpAsked || (commandSeen && result.command == ToolCommand::Help)) {
        result.command = ToolCommand::Help;
        return parsed;
    }
    if (!commandSeen) {
        parsed.problem = ArgumentProblem::NoCommand;
        return parsed;
    }
    if (positionals.size() > 1) {
        // After the drive, a command that takes a password was most likely given one.
        if (TakesPassword(result.command)) {
            parsed.problem = ArgumentProblem::PasswordGiven;
        } else {
            parsed.problem = ArgumentProblem::ExtraArgument;
            parsed.offending = positionals[1];
        }
        return parsed;
    }
    if (result.command == ToolCommand::AutoLock) {
        // Its one argument is the choice, never a drive: the setting is the computer's.
        if (!positionals.empty()) {
            const std::wstring choice = Lowercase(positionals.front());
            if (choice != L"on" && choice != L"off") {
                parsed.problem = ArgumentProblem::ExtraArgument;
                parsed.offending = positionals.front();
                return parsed;
            }
            result.autoLock = choice == L"on";
        }
        positionals.clear();
    }
    if (!positionals.empty()) {
        result.drive = positionals.front();
    }
    if (result.passwordFromStandardInput && !TakesPassword(result.command)) {
        parsed.problem = ArgumentProblem::ExtraArgument;
        parsed.offending = L"--password-stdin";
        return parsed;
    }
    // The sealed copy is used only where a script asks for it by name, and instead of a password:
    // never beside one, never by another command.
    if (result.trusted && (result.command != ToolCommand::Unlock || result.passwordFromStandardInput)) {
        parsed.problem = ArgumentProblem::ExtraArgument;
        parsed.offending = result.command != ToolCommand::Unlock ? L"--trusted" : L"--password-stdin";
        return parsed;
    }
    if (result.confirmGiven && result.command != ToolCommand::Reset) {
        parsed.problem = ArgumentProblem::ExtraArgument;
        parsed.offending = L"--confirm";
        return parsed;
    }
    return parsed;
}
