/*
 * Takes one command line from its arguments to an exit code, refusing at the earliest step that
 * can tell it cannot go on. Argument errors and help are answered before administrator rights are
 * asked for, and the computer's auto-lock setting before the drive library is loaded. What remains
 * shares one ToolRun, built from the drive manager, the operations, the policies and the store of
 * trusted passwords if it may be used. The attached drives are then listed and one is chosen,
 * except for commands that need no single attached drive. Ends without a drive go through
 * ReportEnd, which takes its subject from the arguments instead.
 */
#include "client/cli/Tool.h"

#include "client/cli/ToolReport.h"
#include "client/cli/ToolRun.h"
#include "client/cli/ToolTexts.h"
#include "client/operations/ActionPolicy.h"
#include "client/drives/TextConversion.h"
#include "client/text/LanguageFile.h"

#include <memory>
#include <new>
#include <optional>

namespace {

// Joins the drives' names with ", " for the message that asks the person to choose one.
std::wstring KeysOf(const std::vector<AttachedDrive>& drives) {
    std::wstring keys;
    for (const AttachedDrive& drive : drives) {
        keys += keys.empty() ? L"" : L", ";
        keys += DriveName(drive);
    }
    return keys;
}

// A value without a reason of its own, None included, falls out of the switch and becomes the
// general Usage.
ToolReason ReasonOf(ArgumentProblem problem) noexcept {
    switch (problem) {
        case ArgumentProblem::None: break;
        case ArgumentProblem::NoCommand: return ToolReason::NoCommand;
        case ArgumentProblem::UnknownCommand: return ToolReason::UnknownCommand;
        case ArgumentProblem::UnknownOption: return ToolReason::UnknownOption;
        case ArgumentProblem::MissingValue: return ToolReason::MissingValue;
        case ArgumentProblem::ExtraArgument: return ToolReason::ExtraArgument;
        case ArgumentProblem::PasswordGiven: return ToolReason::PasswordOnCommandLine;
    }
    return ToolReason::Usage;
}

// Ends a line the parser refused, always with the Usage exit code; the reason tells the problems
// apart.
ToolExit RefuseArguments(const ParsedArguments& parsed, const ToolConsole& console) {
    std::wstring message;
    switch (parsed.problem) {
        // The message repeats nothing from the line, so the password does not reach the screen or
        // a log.
        case ArgumentProblem::PasswordGiven:
            message = ToolText(L"CLI_Password_On_Command_Line");
            break;
        case ArgumentProblem::NoCommand:
            // The help stands in for a message, which stays empty.
            PrintHelp(console, parsed.arguments.json);
            break;
        case ArgumentProblem::UnknownOption:
            // The parser leaves the option unnamed beside a command that reads a password: for
            // "unlock /Summer24" the offending text is empty, and the message without a name is
            // used.
            message = parsed.offending.empty() ? ToolText(L"CLI_Bad_Option_Unnamed")
                                               : ToolText(L"CLI_Bad_Argument", parsed.offending);
            break;
        default:
            message = ToolText(L"CLI_Bad_Argument", parsed.offending);
            break;
    }
    return ReportEnd(parsed.arguments, console, ToolEnd{ToolExit::Usage, ReasonOf(parsed.problem)}, message,
                     SubjectName(parsed.arguments), NoSubject(parsed.arguments));
}

// The drive the command names, or the end of the command when it names none.
ToolExit EndWithoutDrive(const ToolRun& run, const DriveChoice& choice, const std::vector<AttachedDrive>& drives) {
    const ToolArguments& arguments = run.arguments;
    // Reports an end for which no drive is known, with the subject taken from the arguments.
    auto end = [&](ToolExit code, ToolReason reason, const std::wstring& message) {
        return ReportEnd(arguments, run.console, ToolEnd{code, reason}, message, SubjectName(arguments),
                         NoSubject(arguments));
    };
    switch (choice.outcome) {
        case DriveChoice::Outcome::NoDrive:
            return end(ToolExit::NoSuchDrive, ToolReason::NoDrive, ToolText(L"CLI_No_Drive"));
        case DriveChoice::Outcome::NoSuchDrive:
            // A command that reads a password may have been given one in the drive's place.
            if (TakesPassword(arguments.command) && !NamesDriveLetter(arguments.drive)) {
                return end(ToolExit::NoSuchDrive, ToolReason::NoSuchDrive, ToolText(L"CLI_No_Such_Drive_Unnamed"));
            }
            return end(ToolExit::NoSuchDrive, ToolReason::NoSuchDrive, ToolText(L"CLI_No_Such_Drive", arguments.drive));
        case DriveChoice::Outcome::SeveralDrives:
            // Lists the attached drives, so that the person can repeat the command with one of
            // them.
            return end(ToolExit::Usage, ToolReason::SeveralDrives, ToolText(L"CLI_Choose_Drive", KeysOf(drives)));
        case DriveChoice::Outcome::SameKeyTwice:
            return end(ToolExit::Refused, ToolReason::SameKeyTwice, ToolText(L"CLI_Same_Key_Twice", arguments.drive));
        case DriveChoice::Outcome::Chosen:
            break;
    }
    // Reached only for a chosen drive, and RunTool does not call this function then.
    return ToolExit::Success;
}

}  // namespace

ToolExit RunTool(const std::vector<std::wstring>& arguments, const ToolEnvironment& environment) {
    const ToolConsole console(environment.input, environment.output, environment.error, environment.outputCodePage);
    const ParsedArguments parsed = ParseToolArguments(arguments);
    if (parsed.problem != ArgumentProblem::None) {
        return RefuseArguments(parsed, console);
    }
    const ToolArguments& line = parsed.arguments;
    if (line.command == ToolCommand::Help) {
        PrintHelp(console, line.json);
        return ReportEnd(line, console, ToolEnd{}, {}, "drive", "null");
    }
    // For the ends in this function that have no drive to report; it needs only the parsed line
    // and the console, so it works before the ToolRun exists.
    auto end = [&](ToolExit code, ToolReason reason, const std::wstring& message) {
        return ReportEnd(line, console, ToolEnd{code, reason}, message, SubjectName(line), NoSubject(line));
    };
    // A missing check counts as not elevated, so a caller that leaves the field null gets only
    // help and argument errors.
    if (environment.isElevated == nullptr || !environment.isElevated()) {
        return end(ToolExit::NotElevated, ToolReason::NotElevated, ToolText(L"CLI_Not_Elevated"));
    }
    if (line.command == ToolCommand::AutoLock) {
        return RunAutoLock(line, console, ReadOrganisationPolicies());  // the computer's setting: no drive, no library
    }
    // The non-throwing new gives null when memory runs out, which ends the same way as a library
    // that could not be bound. The manager is declared before the operations and the run built on
    // it, and so outlives them.
    std::unique_ptr<DriveManager> manager(new (std::nothrow) DriveManager());
    if (manager == nullptr || !manager->bound()) {
        return end(ToolExit::Failure, ToolReason::NoLibrary, ToolText(L"CLI_No_Library"));
    }
    // The store is opened only for the session's own user; otherwise every command works as if
    // no drive were trusted here, and the commands that need a copy say why they cannot.
    std::optional<trust::TrustedPasswords> trusted;
    if (environment.runsAsSessionUser != nullptr && environment.runsAsSessionUser()) {
        trusted.emplace();
    }
    const OrganisationPolicies policies = ReadOrganisationPolicies();
    // Points into the optional above, or is null when it was left empty, so the optional must live
    // as long as the operations and the run that receive this pointer.
    const trust::TrustedPasswords* store = StoreAllowedBy(policies, trusted ? &*trusted : nullptr);
    const DriveOperations operations(*manager, store);
    const ToolRun run{line, console, *manager, operations, store, policies, environment.volumes};
    // Answered before the drives are listed, as it works without any of them.
    if (line.command == ToolCommand::Trusted) {
        return RunTrusted(run);
    }
    const std::vector<AttachedDrive> drives = ListAttachedDrives(*manager);
    // Must come before a drive is chosen: with none or several attached, the choice could fail,
    // while a status without a name is still a valid request.
    if (line.command == ToolCommand::Status && line.drive.empty()) {
        return RunStatus(run, drives);  // every drive, none too
    }
    const DriveChoice choice = ChooseDrive(drives, line.drive);
    // A lost drive's copy is forgotten by its identity key.
    const bool forgetsDetached = line.command == ToolCommand::Forget && !line.drive.empty() &&
                                 !NamesDriveLetter(line.drive) &&
                                 (choice.outcome == DriveChoice::Outcome::NoDrive ||
                                  choice.outcome == DriveChoice::Outcome::NoSuchDrive);
    // Must stand before the general refusal below, which would end these same outcomes as an
    // error. A drive letter does not qualify, since it is not an identity key.
    if (forgetsDetached) {
        return RunForgetDetached(run, line.drive);
    }
    if (choice.outcome != DriveChoice::Outcome::Chosen) {
        return EndWithoutDrive(run, choice, drives);
    }
    // The position is used only after the outcome was found to be Chosen; the reference points
    // into the list, which lives until the command returns.
    const AttachedDrive& drive = drives[choice.position];
    switch (line.command) {
        case ToolCommand::Status: return RunStatus(run, {drive});
        case ToolCommand::Unlock: return line.trusted ? RunUnlockTrusted(run, drive) : RunUnlock(run, drive);
        case ToolCommand::Forget: return RunForget(run, drive);
        case ToolCommand::Lock: return RunLock(run, drive);
        case ToolCommand::SetPassword: return RunSetPassword(run, drive);
        case ToolCommand::ChangePassword: return RunChangePassword(run, drive);
        case ToolCommand::RemovePassword: return RunRemovePassword(run, drive);
        case ToolCommand::Reset: return RunReset(run, drive);
        // These three have returned above, so the usage end after the switch is not reached by
        // them.
        case ToolCommand::Trusted:
        case ToolCommand::AutoLock:
        case ToolCommand::Help: break;
    }
    return end(ToolExit::Usage, ToolReason::Usage, {});
}
