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
    {L"trusted", ToolCommand::Trusted},
    {L"help", ToolCommand::Help},
};

std::wstring Lowercase(std::wstring text) {
    for (wchar_t& character : text) {
        character = static_cast<wchar_t>(std::towlower(character));
    }
    return text;
}

// An option's name without its dashes or slash and without a value after ':' or '='.
std::wstring OptionName(const std::wstring& argument) {
    // Skips the leading dashes or slashes; a word made of nothing else has no name and gives an
    // empty string.
    const std::size_t start = argument.find_first_not_of(L"-/");
    if (start == std::wstring::npos) {
        return {};
    }
    // Searched from the name's start: in "/p:X" the name starts at 1 and the colon is at 2, so one
    // character, "p", is returned.
    const std::size_t end = argument.find_first_of(L":=", start);
    return argument.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
}

// Whether an option carries a value of its own ("--name=value", "/name:value").
bool CarriesValue(const std::wstring& argument) {
    const std::size_t start = argument.find_first_not_of(L"-/");
    return start != std::wstring::npos && argument.find_first_of(L":=", start) != std::wstring::npos;
}

// The option as typed, without the value it carries.
std::wstring OptionWithoutValue(const std::wstring& argument) {
    if (!CarriesValue(argument)) {
        return argument;
    }
    return argument.substr(0, argument.find_first_of(L":=", argument.find_first_not_of(L"-/")));
}

// "-x", "--name" or "/name": no drive name or identity key starts so.
bool IsOption(const std::wstring& argument) {
    return argument.size() > 1 && (argument[0] == L'-' || argument[0] == L'/');
}

enum class Option { Unknown, Help, Json, PasswordFromStandardInput, Trusted, Force, Confirm };

struct OptionEntry {
    const wchar_t* name;
    Option option;
};

// Each name in every form: "--json", "-json", "/json", "/JSON".
constexpr OptionEntry kOptions[] = {
    {L"help", Option::Help},
    {L"h", Option::Help},
    {L"?", Option::Help},
    {L"json", Option::Json},
    {L"password-stdin", Option::PasswordFromStandardInput},
    {L"trusted", Option::Trusted},
    {L"force", Option::Force},
    {L"confirm", Option::Confirm},
};

Option OptionOf(const std::wstring& argument) {
    const std::wstring name = Lowercase(OptionName(argument));
    for (const OptionEntry& entry : kOptions) {
        if (name == entry.name) {
            return entry.option;
        }
    }
    return Option::Unknown;
}

bool CommandOf(const std::wstring& argument, ToolCommand& command) {
    const std::wstring lower = Lowercase(argument);
    for (const CommandEntry& entry : kCommands) {
        if (lower == entry.name) {
            command = entry.command;
            return true;
        }
    }
    return false;
}

// An option that would carry a password: --password, --password=X, -p, /p:X, -pw:X, --pass=X,
// --new-password ...
bool NamesPassword(const std::wstring& argument) {
    if (argument.empty() || (argument[0] != L'-' && argument[0] != L'/')) {
        return false;
    }
    const std::wstring lower = Lowercase(argument);
    if (OptionOf(argument) == Option::PasswordFromStandardInput && !CarriesValue(argument)) {
        return false;
    }
    const std::wstring name = Lowercase(OptionName(argument));
    return lower.find(L"password") != std::wstring::npos || lower.find(L"passwd") != std::wstring::npos ||
           name == L"p" || name == L"pw" || name == L"pwd" || name.rfind(L"pass", 0) == 0 ||
           name.rfind(L"secret", 0) == 0;
}



}  // namespace

// The parser uses this both to accept --password-stdin and to decide how a surplus word is
// reported, so a command that starts reading a password has to be added here.
bool TakesPassword(ToolCommand command) noexcept {
    return command == ToolCommand::Unlock || command == ToolCommand::SetPassword ||
           command == ToolCommand::ChangePassword;
}

bool NamesDriveLetter(const std::wstring& drive) noexcept {
    const std::size_t length = drive.size();
    // The length is tested first, so that drive[0] exists when it is read; the next return relies
    // on the same order for drive[1] and drive[2].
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
        case ToolCommand::Trusted: return "trusted";
        case ToolCommand::Help: break;
    }
    return "help";
}

ParsedArguments ParseToolArguments(const std::vector<std::wstring>& arguments) {
    ParsedArguments parsed;
    ToolArguments& result = parsed.arguments;
    // Known before anything is refused: a script that asked for JSON gets it whatever is wrong,
    // named by its command when one is known.
    for (const std::wstring& argument : arguments) {
        if (IsOption(argument) && OptionOf(argument) == Option::Json) {
            result.json = true;
        }
    }
    for (const std::wstring& argument : arguments) {
        if (!IsOption(argument)) {
            result.commandGiven = CommandOf(argument, result.command);
            break;
        }
    }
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
        if (!IsOption(argument)) {
            if (commandSeen) {
                positionals.push_back(argument);
                continue;
            }
            commandSeen = true;
            if (!result.commandGiven) {
                parsed.problem = ArgumentProblem::UnknownCommand;
                parsed.offending = argument;
                return parsed;
            }
            continue;
        }
        const Option option = OptionOf(argument);
        if (option != Option::Confirm && option != Option::Unknown && CarriesValue(argument)) {
            // "--json=yes": a value where the option takes none, which is never repeated.
            parsed.problem = ArgumentProblem::UnknownOption;
            parsed.offending = OptionWithoutValue(argument);
            return parsed;
        }
        switch (option) {
            case Option::Help: helpAsked = true; break;
            case Option::Json: break;
            case Option::PasswordFromStandardInput: result.passwordFromStandardInput = true; break;
            case Option::Trusted: result.trusted = true; break;
            case Option::Force: result.force = true; break;
            case Option::Confirm:
                if (CarriesValue(argument)) {
                    result.confirmKey = argument.substr(argument.find_first_of(L":=", argument.find_first_not_of(L"-/")) + 1);
                } else if (i + 1 < arguments.size() && !arguments[i + 1].empty()) {
                    result.confirmKey = arguments[++i];
                } else {
                    parsed.problem = ArgumentProblem::MissingValue;
                    parsed.offending = argument;
                    return parsed;
                }
                result.confirmGiven = true;
                break;
            case Option::Unknown:
                // The option is named, its value never: it may be a secret under a name not
                // foreseen. Beside a command that reads a password it is not named at all: it
                // may be the password itself ("/Summer24").
                parsed.problem = ArgumentProblem::UnknownOption;
                if (!(result.commandGiven && TakesPassword(result.command))) {
                    parsed.offending = OptionWithoutValue(argument);
                }
                return parsed;
        }
    }
    if (helpAsked || (commandSeen && result.command == ToolCommand::Help)) {
        result.command = ToolCommand::Help;
        result.commandGiven = true;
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
    // Cutting programs off their open files is asked for by name, for a lock only.
    if (result.force && result.command != ToolCommand::Lock) {
        parsed.problem = ArgumentProblem::ExtraArgument;
        parsed.offending = L"--force";
        return parsed;
    }
    // The list of copies names no drive; what stands there is not repeated (it may be a secret).
    if (result.command == ToolCommand::Trusted && !result.drive.empty()) {
        parsed.problem = ArgumentProblem::ExtraArgument;
        parsed.offending = L"trusted [...]";
        return parsed;
    }
    if (result.confirmGiven && result.command != ToolCommand::Reset) {
        parsed.problem = ArgumentProblem::ExtraArgument;
        parsed.offending = L"--confirm";
        return parsed;
    }
    return parsed;
}
