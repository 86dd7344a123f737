#include "client/cli/ActionOutcome.h"

#include "client/cli/ToolTexts.h"
#include "client/operations/ActionTexts.h"
#include "client/drives/TextConversion.h"
#include "client/operations/LockText.h"

namespace {

// The text for a drive not in the state the action needs, by the state it is in.
const wchar_t* WrongStateKey(DriveAction action, SecurityState state) noexcept {
    switch (action) {
        case DriveAction::UnlockTyped:
        case DriveAction::UnlockSealed:
        case DriveAction::Reset:
            return L"CLI_Refused_Not_Locked";
        case DriveAction::SetPassword:
        case DriveAction::FinishReset:
            return L"CLI_Refused_Has_Password";
        case DriveAction::Lock:
        case DriveAction::ChangePassword:
        case DriveAction::RemovePassword:
        case DriveAction::Forget:
            break;
    }
    (void)state;
    return L"CLI_Refused_Not_Unlocked";
}

// What the drive refused or failed, in the words of the window for the same action.
const wchar_t* FailureKey(DriveAction action) noexcept {
    const wchar_t* key = FailureTextKey(action);
    return key != nullptr ? key : L"CLI_Forget_Failed";
}

// Unlocking an open drive ends as success: a script that unlocks at every log-on goes on.
bool AlreadyOpen(DriveAction action, SecurityState state) noexcept {
    return (action == DriveAction::UnlockTyped || action == DriveAction::UnlockSealed) && state == SecurityState::Unlocked;
}

}  // namespace

std::optional<ToolExit> RefuseByState(const ToolRun& run, DriveAction action, const AttachedDrive& drive) {
    if (!RefusalForState(action, drive.state)) {
        return std::nullopt;
    }
    if (AlreadyOpen(action, drive.state)) {
        return run.Finish(ToolExit::Success, &drive, ToolText(L"CLI_Done_Unlock", DriveName(drive)));
    }
    return run.Finish(ToolExit::Refused, &drive, ToolText(WrongStateKey(action, drive.state), DriveName(drive)));
}

ToolExit FinishAction(const ToolRun& run, DriveAction action, const AttachedDrive& named,
                      const OperationOutcome& outcome, const wchar_t* doneKey, const JsonObject& details) {
    const AttachedDrive& drive = outcome.attached ? outcome.drive : named;
    const std::wstring name = DriveName(named);
    switch (outcome.result) {
        case OperationResult::Done:
            return run.Finish(ToolExit::Success, &drive, ToolText(doneKey, DriveName(drive)), details);
        case OperationResult::StateChanged:
            if (AlreadyOpen(action, drive.state)) {
                return run.Finish(ToolExit::Success, &drive, ToolText(L"CLI_Done_Unlock", name), details);
            }
            return run.Finish(ToolExit::Refused, &drive, ToolText(WrongStateKey(action, drive.state), name), details);
        case OperationResult::Gone:
            return run.Finish(ToolExit::NoSuchDrive, &named, ToolText(L"CLI_Drive_Gone", name), details);
        case OperationResult::InUse:
            return run.Finish(ToolExit::DriveInUse, &drive, ToolText(L"CLI_Drive_Busy", name), details);
        case OperationResult::GateUntrusted:
            return run.Finish(ToolExit::DriveInUse, &drive, ToolText(L"CLI_Gate_Untrusted", name), details);
        case OperationResult::SameKeyTwice:
            return run.Finish(ToolExit::Refused, &drive, ToolText(L"CLI_Same_Key_Twice", ToWide(named.target.key)), details);
        case OperationResult::WrongPassword:
            return run.Finish(ToolExit::WrongPassword, &drive, ToolText(FailureKey(action)), details);
        case OperationResult::VolumeInUse:
            return run.Finish(ToolExit::DriveInUse, &drive, LockResultText(outcome.lock), details);
        case OperationResult::Failed:
            if (action == DriveAction::Lock) {
                return run.Finish(ToolExit::Failure, &drive, LockResultText(outcome.lock), details);
            }
            return run.Finish(ToolExit::Failure, &drive, ToolText(FailureKey(action), name), details);
        case OperationResult::RestartFailed:
            return run.Finish(ToolExit::Failure, &drive, ToolText(L"CLI_Restart_Failed", name), details);
        case OperationResult::ResetUnfinished:
            return run.Finish(ToolExit::Failure, &drive, ToolText(L"TIPS_Alert_Reseting_Fail"), details);
        case OperationResult::NoSealedCopy:
            return run.Finish(ToolExit::Refused, &drive, ToolText(L"CLI_Trust_No_Copy", name), details);
        case OperationResult::SealedCopyUnreadable:
            return run.Finish(ToolExit::Refused, &drive, ToolText(L"CLI_Trust_Copy_Kept", name), details);
        case OperationResult::SealedCopyRefused:
            return run.Finish(ToolExit::WrongPassword, &drive, ToolText(L"CLI_Trust_Copy_Failed", name), details);
        case OperationResult::TypedUnlockDue:
            return run.Finish(ToolExit::Refused, &drive, ToolText(L"CLI_Trust_Monthly_Check", name), details);
        case OperationResult::LockedHere:
            return run.Finish(ToolExit::Refused, &drive, ToolText(L"CLI_Trust_Locked_Here", name), details);
    }
    return run.Finish(ToolExit::Failure, &drive, ToolText(FailureKey(action), name), details);
}
