// unlock, set-password, change-password, remove-password: the drive operations
// (client/operations/DriveOperations.h) with the window's conversion and refusals
// (client/operations/PasswordText.h). Passwords come from the console without echo or, with
// --password-stdin, one line each from standard input; every copy is wiped. A typed unlock never
// reads the sealed copy; the operation keeps it in step.

#include "client/cli/ActionOutcome.h"
#include "client/cli/ToolRun.h"
#include "client/cli/ToolTexts.h"
#include "client/operations/PasswordText.h"

namespace {

// Why a password cannot be used, as the tool says it: the rules of a new password are named, the
// language settings only where they are the reason.
const wchar_t* UnusableKey(PasswordConversion conversion) noexcept {
    switch (conversion) {
        case PasswordConversion::NotAllowed: return L"CLI_Password_Rules";
        case PasswordConversion::Unrepresentable: return L"CLI_Password_Code_Page";
        case PasswordConversion::TooLong: return L"CLI_Password_Too_Long";
        case PasswordConversion::Converted: break;
    }
    return L"TIPS_Alert_Password_Unusable";
}

// One password read into `field`, converted by `rule`; Success or the code that ends the command.
ToolExit ReadPassword(const ToolRun& run, const AttachedDrive& drive, const wchar_t* promptKey, PasswordRule rule,
                      bool repeat, PasswordField& field) {
    const bool fromStandardInput = run.arguments.passwordFromStandardInput;
    if (!fromStandardInput && !run.console.InputIsConsole()) {
        return run.Finish(ToolExit::Usage, &drive, ToolText(L"CLI_Password_Needs_Console"), ToolReason::NoConsole);
    }
    SecretText text;
    switch (run.console.ReadSecretLine(ToolText(promptKey), text)) {
        case ToolConsole::LineRead::Read: break;
        case ToolConsole::LineRead::Empty:
            return run.Finish(ToolExit::Refused, &drive, ToolText(L"CLI_Password_Empty"), ToolReason::PasswordEmpty);
        case ToolConsole::LineRead::TooLong:
            return run.Finish(ToolExit::Refused, &drive, ToolText(L"CLI_Password_Too_Long"), ToolReason::PasswordRule);
        case ToolConsole::LineRead::Failed:
            return run.Finish(ToolExit::Failure, &drive, ToolText(L"CLI_Password_Not_Read"),
                              ToolReason::InputUnreadable, ::GetLastError());
    }
    if (repeat && !fromStandardInput) {
        SecretText again;
        const ToolConsole::LineRead read = run.console.ReadSecretLine(ToolText(L"CLI_Prompt_New_Password_Again"), again);
        if (read == ToolConsole::LineRead::Failed) {
            return run.Finish(ToolExit::Failure, &drive, ToolText(L"CLI_Password_Not_Read"),
                              ToolReason::InputUnreadable, ::GetLastError());
        }
        if (!text.Equals(again)) {
            return run.Finish(ToolExit::Refused, &drive, ToolText(L"TIPS_Alert_Not_Same_Password"),
                              ToolReason::PasswordsDiffer);
        }
    }
    // A new password that the window's field could not hold is refused here rather than cut.
    const PasswordConversion converted = rule == PasswordRule::Exact ? ConvertNewPassword(text, ::GetACP(), field)
                                                                     : ConvertPassword(text, ::GetACP(), rule, field);
    if (converted != PasswordConversion::Converted) {
        return run.Finish(ToolExit::Refused, &drive, ToolText(UnusableKey(converted)), ToolReason::PasswordRule);
    }
    return ToolExit::Success;
}

}  // namespace

ToolExit RunUnlock(const ToolRun& run, const AttachedDrive& drive) {
    if (const std::optional<ToolExit> ended = RefuseByState(run, DriveAction::UnlockTyped, drive)) {
        return *ended;
    }
    PasswordField password;
    if (const ToolExit read = ReadPassword(run, drive, L"CLI_Prompt_Password", PasswordRule::AsTyped, false, password);
        read != ToolExit::Success) {
        return read;
    }
    // The window ticks its option for a trusted drive: the copy is sealed anew and its 30 days
    // start again. The tool never makes a drive trusted that was not.
    const OperationOutcome outcome = run.operations.UnlockTyped(drive.target, password, CopyChoice::AsBefore);
    password.Clear();
    return FinishAction(run, DriveAction::UnlockTyped, drive, outcome, L"CLI_Done_Unlock");
}

ToolExit RunSetPassword(const ToolRun& run, const AttachedDrive& drive) {
    if (const std::optional<ToolExit> ended = RefuseByState(run, DriveAction::SetPassword, drive)) {
        return *ended;
    }
    PasswordField password;
    if (const ToolExit read = ReadPassword(run, drive, L"CLI_Prompt_New_Password", PasswordRule::Exact, true, password);
        read != ToolExit::Success) {
        return read;
    }
    const OperationOutcome outcome = run.operations.SetPassword(drive.target, password);
    password.Clear();
    return FinishAction(run, DriveAction::SetPassword, drive, outcome, L"CLI_Done_Set");
}

ToolExit RunChangePassword(const ToolRun& run, const AttachedDrive& drive) {
    if (const std::optional<ToolExit> ended = RefuseByState(run, DriveAction::ChangePassword, drive)) {
        return *ended;
    }
    // Standard input holds the current password on its first line, the new one on its second.
    PasswordChangeBlock block;
    if (const ToolExit read =
            ReadPassword(run, drive, L"CLI_Prompt_Current_Password", PasswordRule::AsTyped, false, block.current);
        read != ToolExit::Success) {
        return read;
    }
    if (const ToolExit read =
            ReadPassword(run, drive, L"CLI_Prompt_New_Password", PasswordRule::Exact, true, block.replacement);
        read != ToolExit::Success) {
        return read;
    }
    const OperationOutcome outcome = run.operations.ChangePassword(drive.target, block);
    block.current.Clear();
    block.replacement.Clear();
    return FinishAction(run, DriveAction::ChangePassword, drive, outcome, L"CLI_Done_Change");
}

ToolExit RunRemovePassword(const ToolRun& run, const AttachedDrive& drive) {
    if (const std::optional<ToolExit> ended = RefuseByState(run, DriveAction::RemovePassword, drive)) {
        return *ended;
    }
    const OperationOutcome outcome = run.operations.RemovePassword(drive.target);
    return FinishAction(run, DriveAction::RemovePassword, drive, outcome, L"CLI_Done_Remove");
}
