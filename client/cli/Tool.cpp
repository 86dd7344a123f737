#include "client/cli/Tool.h"

#include "client/cli/ToolRun.h"
#include "client/cli/ToolTexts.h"
#include "client/drives/TextConversion.h"
#include "client/text/LanguageFile.h"

#include <memory>
#include <new>
#include <optional>

namespace {

std::wstring KeysOf(const std::vector<AttachedDrive>& drives) {
    std::wstring keys;
    for (const AttachedDrive& drive : drives) {
        keys += keys.empty() ? L"" : L", ";
        keys += ToWide(drive.target.key);
        if (!drive.letters.empty()) {
            keys += L" (" + DriveName(drive) + L")";
        }
    }
    return keys;
}

ToolExit RefuseArguments(const ParsedArguments& parsed, const ToolConsole& console) {
    switch (parsed.problem) {
        case ArgumentProblem::PasswordGiven:
            console.Error(ToolText(L"CLI_Password_On_Command_Line"));
            break;
        case ArgumentProblem::NoCommand:
            PrintHelp(console);
            break;
        case ArgumentProblem::None:
            return ToolExit::Success;
        default:
            console.Error(ToolText(L"CLI_Bad_Argument", parsed.offending));
            break;
    }
    return ToolExit::Usage;
}

}  // namespace

ToolExit RunTool(const std::vector<std::wstring>& arguments, const ToolEnvironment& environment) {
    const ToolConsole console(environment.input, environment.output, environment.error);
    const ParsedArguments parsed = ParseToolArguments(arguments);
    if (parsed.problem != ArgumentProblem::None) {
        return RefuseArguments(parsed, console);
    }
    if (parsed.arguments.command == ToolCommand::Help) {
        PrintHelp(console);
        return ToolExit::Success;
    }
    if (environment.isElevated == nullptr || !environment.isElevated()) {
        console.Error(ToolText(L"CLI_Not_Elevated"));
        return ToolExit::NotElevated;
    }
    if (parsed.arguments.command == ToolCommand::AutoLock) {
        return RunAutoLock(parsed.arguments, console);  // the computer's setting: no drive, no library
    }
    std::unique_ptr<DriveManager> manager(new (std::nothrow) DriveManager());
    if (manager == nullptr || !manager->bound()) {
        console.Error(ToolText(L"CLI_No_Library"));
        return ToolExit::Failure;
    }
    // The store is opened only for the session's own user; otherwise every command works as if
    // no drive were trusted here, and the commands that need a copy say why they cannot.
    std::optional<trust::TrustedPasswords> trusted;
    if (environment.runsAsSessionUser != nullptr && environment.runsAsSessionUser()) {
        trusted.emplace();
    }
    const trust::TrustedPasswords* store = trusted ? &*trusted : nullptr;
    const DriveOperations operations(*manager, store);
    const ToolRun run{parsed.arguments, console, *manager, operations, store};
    if (parsed.arguments.command == ToolCommand::Status) {
        return RunStatus(run);
    }
    const std::vector<AttachedDrive> drives = ListAttachedDrives(*manager);
    const DriveChoice choice = ChooseDrive(drives, parsed.arguments.drive);
    switch (choice.outcome) {
        case DriveChoice::Outcome::NoDrive:
            return run.Finish(ToolExit::NoSuchDrive, nullptr, ToolText(L"CLI_No_Drive"));
        case DriveChoice::Outcome::NoSuchDrive:
            // A command that reads a password may have been given one in the drive's place.
            if (TakesPassword(parsed.arguments.command) && !NamesDriveLetter(parsed.arguments.drive)) {
                return run.Finish(ToolExit::NoSuchDrive, nullptr, ToolText(L"CLI_No_Such_Drive_Unnamed"));
            }
            return run.Finish(ToolExit::NoSuchDrive, nullptr, ToolText(L"CLI_No_Such_Drive", parsed.arguments.drive));
        case DriveChoice::Outcome::SeveralDrives:
            return run.Finish(ToolExit::Usage, nullptr, ToolText(L"CLI_Choose_Drive", KeysOf(drives)));
        case DriveChoice::Outcome::SameKeyTwice:
            return run.Finish(ToolExit::Refused, nullptr, ToolText(L"CLI_Same_Key_Twice", parsed.arguments.drive));
        case DriveChoice::Outcome::Chosen:
            break;
    }
    const AttachedDrive& drive = drives[choice.position];
    switch (parsed.arguments.command) {
        case ToolCommand::Unlock:
            return parsed.arguments.trusted ? RunUnlockTrusted(run, drive) : RunUnlock(run, drive);
        case ToolCommand::Forget: return RunForget(run, drive);
        case ToolCommand::Lock: return RunLock(run, drive);
        case ToolCommand::SetPassword: return RunSetPassword(run, drive);
        case ToolCommand::ChangePassword: return RunChangePassword(run, drive);
        case ToolCommand::RemovePassword: return RunRemovePassword(run, drive);
        case ToolCommand::Reset: return RunReset(run, drive);
        case ToolCommand::Status:
        case ToolCommand::AutoLock:
        case ToolCommand::Help: break;
    }
    return ToolExit::Usage;
}
