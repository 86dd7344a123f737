// unlock, set-password, change-password, remove-password: the window's password operations
// (client/password/PasswordCalls.h) with the window's conversion and refusals
// (client/password/PasswordText.h). Passwords come from the console without echo or, with
// --password-stdin, one line each from standard input; every copy is wiped. A drive trusted on
// this computer keeps its sealed copy in step as the window does (client/trust/CopyFollowsDrive.h);
// a typed unlock never reads the copy.

#include "client/cli/ToolRun.h"
#include "client/cli/ToolTexts.h"
#include "client/password/PasswordCalls.h"
#include "client/password/PasswordText.h"
#include "client/reset/VolumeRescan.h"
#include "client/trust/CopyFollowsDrive.h"

namespace {

// The window's page for a new password lets only these characters in, and at most twelve:
// a password that the window could not type is refused here rather than cut.
bool FitsPasswordField(const SecretText& text) noexcept {
    if (text.size() > kPasswordMaxCharacters) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!IsAllowedPasswordCharacter(text.c_str()[i])) {
            return false;
        }
    }
    return true;
}

// One password read into `field`, converted by `rule`; Success or the code that ends the command.
ToolExit ReadPassword(const ToolRun& run, const AttachedDrive& drive, const wchar_t* promptKey, PasswordRule rule,
                      bool repeat, PasswordField& field) {
    const bool fromStandardInput = run.arguments.passwordFromStandardInput;
    if (!fromStandardInput && !run.console.InputIsConsole()) {
        return run.Finish(ToolExit::Usage, &drive, ToolText(L"CLI_Password_Needs_Console"));
    }
    SecretText text;
    switch (run.console.ReadSecretLine(ToolText(promptKey), text)) {
        case ToolConsole::LineRead::Read: break;
        case ToolConsole::LineRead::Empty:
            return run.Finish(ToolExit::Refused, &drive, ToolText(L"CLI_Password_Empty"));
        case ToolConsole::LineRead::TooLong:
            return run.Finish(ToolExit::Refused, &drive, ToolText(L"TIPS_Alert_Password_Unusable"));
        case ToolConsole::LineRead::Failed:
            return run.Finish(ToolExit::Failure, &drive, ToolText(L"CLI_Password_Not_Read"));
    }
    if (repeat && !fromStandardInput) {
        SecretText again;
        const ToolConsole::LineRead read = run.console.ReadSecretLine(ToolText(L"CLI_Prompt_New_Password_Again"), again);
        if (read == ToolConsole::LineRead::Failed) {
            return run.Finish(ToolExit::Failure, &drive, ToolText(L"CLI_Password_Not_Read"));
        }
        if (!text.Equals(again)) {
            return run.Finish(ToolExit::Refused, &drive, ToolText(L"TIPS_Alert_Not_Same_Password"));
        }
    }
    if ((rule == PasswordRule::Exact && !FitsPasswordField(text)) ||
        ConvertPassword(text, ::GetACP(), rule, field) != PasswordConversion::Converted) {
        return run.Finish(ToolExit::Refused, &drive, ToolText(L"TIPS_Alert_Password_Unusable"));
    }
    return ToolExit::Success;
}

}  // namespace

ToolExit RunUnlock(const ToolRun& run, const AttachedDrive& drive) {
    if (drive.state == SecurityState::Unlocked) {
        // Already open: a script that unlocks at every log-on goes on.
        return run.Finish(ToolExit::Success, &drive, ToolText(L"CLI_Done_Unlock", DriveName(drive)));
    }
    if (drive.state != SecurityState::Locked) {
        return run.Finish(ToolExit::Refused, &drive, ToolText(L"CLI_Refused_Not_Locked", DriveName(drive)));
    }
    PasswordField password;
    if (const ToolExit read = ReadPassword(run, drive, L"CLI_Prompt_Password", PasswordRule::AsTyped, false, password);
        read != ToolExit::Success) {
        return read;
    }
    const bool unlocked = UnlockDrive(Entries(run), drive.target, password);
    if (unlocked && run.trusted != nullptr) {
        // The window ticks its option for a trusted drive: the copy is sealed anew and its 30
        // days start again. The tool never makes a drive trusted that was not.
        trust::CopyAfterTypedUnlock(*run.trusted, drive.target.key, run.IsTrusted(drive), password);
    }
    password.Clear();
    if (!unlocked) {
        return run.Finish(ToolExit::WrongPassword, &drive, ToolText(L"TIPS_Alert_Unlock_Fail"));
    }
    // As after the window's unlock: the volume shows up by itself if the tool is missing.
    (void)RescanVolumes();
    const AttachedDrive after = Relisted(run, drive);
    return run.Finish(ToolExit::Success, &after, ToolText(L"CLI_Done_Unlock", DriveName(after)));
}

ToolExit RunSetPassword(const ToolRun& run, const AttachedDrive& drive) {
    if (drive.state != SecurityState::NoPassword) {
        return run.Finish(ToolExit::Refused, &drive, ToolText(L"CLI_Refused_Has_Password", DriveName(drive)));
    }
    PasswordField password;
    if (const ToolExit read = ReadPassword(run, drive, L"CLI_Prompt_New_Password", PasswordRule::Exact, true, password);
        read != ToolExit::Success) {
        return read;
    }
    const bool set = SetDrivePassword(Entries(run), drive.target, password);
    password.Clear();
    if (!set) {
        return run.Finish(ToolExit::Failure, &drive, ToolText(L"TIPS_Alert_Set_Password_Fail"));
    }
    // The chip restarts with the password in force: the drive comes back locked.
    (void)WaitUntilListed(run.manager, drive.target.key, kDriveReturnLimitMs);
    const AttachedDrive after = Relisted(run, drive);
    return run.Finish(ToolExit::Success, &after, ToolText(L"CLI_Done_Set", DriveName(after)));
}

ToolExit RunChangePassword(const ToolRun& run, const AttachedDrive& drive) {
    if (drive.state != SecurityState::Unlocked) {
        return run.Finish(ToolExit::Refused, &drive, ToolText(L"CLI_Refused_Not_Unlocked", DriveName(drive)));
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
    const bool changed = ChangeDrivePassword(Entries(run), drive.target, block);
    if (changed && run.trusted != nullptr) {
        trust::CopyAfterPasswordChanged(*run.trusted, drive.target.key, block.replacement);
    }
    block.current.Clear();
    block.replacement.Clear();
    if (!changed) {
        // The drive refuses a current password that is not its own.
        return run.Finish(ToolExit::WrongPassword, &drive, ToolText(L"TIPS_Alert_Modif_Password_Fail"));
    }
    const AttachedDrive after = Relisted(run, drive);
    return run.Finish(ToolExit::Success, &after, ToolText(L"CLI_Done_Change", DriveName(after)));
}

ToolExit RunRemovePassword(const ToolRun& run, const AttachedDrive& drive) {
    if (drive.state != SecurityState::Unlocked) {
        return run.Finish(ToolExit::Refused, &drive, ToolText(L"CLI_Refused_Not_Unlocked", DriveName(drive)));
    }
    if (!RemoveDrivePassword(Entries(run), drive.target)) {
        return run.Finish(ToolExit::Failure, &drive, ToolText(L"TIPS_Alert_Close_Password_Fail"));
    }
    if (run.trusted != nullptr) {
        trust::CopyAfterPasswordGone(*run.trusted, drive.target.key);
    }
    // The same drive restarts, open now.
    (void)WaitUntilListed(run.manager, drive.target.key, kDriveReturnLimitMs);
    const AttachedDrive after = Relisted(run, drive);
    return run.Finish(ToolExit::Success, &after, ToolText(L"CLI_Done_Remove", DriveName(after)));
}
