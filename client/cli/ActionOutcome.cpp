#include "client/cli/ActionOutcome.h"

#include "client/cli/ToolTexts.h"
#include "client/operations/ActionPolicy.h"
#include "client/operations/ActionTexts.h"
#include "client/drives/TextConversion.h"
#include "client/operations/LockText.h"

namespace {

struct WrongState {
    const wchar_t* key;
    ToolReason reason;
};

// The text for a drive not in the state the action needs, by the state it is in.
WrongState WrongStateOf(DriveAction action) noexcept {
    switch (action) {
        case DriveAction::UnlockTyped:
        case DriveAction::UnlockSealed:
        case DriveAction::Reset:
            return {L"CLI_Refused_Not_Locked", ToolReason::NotLocked};
        case DriveAction::SetPassword:
        case DriveAction::FinishReset:
            return {L"CLI_Refused_Has_Password", ToolReason::HasPassword};
        case DriveAction::Lock:
        case DriveAction::ChangePassword:
        case DriveAction::RemovePassword:
        case DriveAction::Forget:
            break;
    }
    return {L"CLI_Refused_Not_Unlocked", ToolReason::NotUnlocked};
}

// What the drive refused or failed, in the words of the window for the same action.
const wchar_t* FailureKey(DriveAction action, OperationResult result) noexcept {
    const wchar_t* key = OutcomeFailureKey(action, result);
    return key != nullptr ? key : L"CLI_Forget_Failed";
}

// Unlocking an open drive ends as success: a script that unlocks at every log-on goes on.
bool AlreadyOpen(DriveAction action, SecurityState state) noexcept {
    return (action == DriveAction::UnlockTyped || action == DriveAction::UnlockSealed) && state == SecurityState::Unlocked;
}

// The end for a drive found in a state the action does not take.
ToolExit EndForState(const ToolRun& run, DriveAction action, const AttachedDrive& drive, const std::wstring& name,
                     const JsonObject& details = JsonObject()) {
    if (AlreadyOpen(action, drive.state)) {
        return run.Finish(ToolExit::Success, &drive, ToolText(L"CLI_Done_Unlock", name), ToolReason::AlreadyUnlocked,
                          ERROR_SUCCESS, details);
    }
    if (StateUnknown(drive.state)) {
        // A status reply that could not be read says nothing of the drive's state.
        return run.Finish(ToolExit::Failure, &drive, ToolText(L"TIPS_Notice_GetStatusErro"), ToolReason::StateUnknown,
                          ERROR_SUCCESS, details);
    }
    const WrongState wrong = WrongStateOf(action);
    return run.Finish(ToolExit::Refused, &drive, ToolText(wrong.key, name), wrong.reason, ERROR_SUCCESS, details);
}

// What the organisation does not allow, in the tool's words.
ToolExit FinishRefusedByPolicy(const ToolRun& run, DriveAction action, const AttachedDrive& drive) {
    const wchar_t* key = action == DriveAction::Reset ? L"CLI_Policy_Reset_Off" : L"CLI_Policy_Trusted_Off";
    return run.Finish(ToolExit::Refused, &drive, ToolText(key, DriveName(drive)), ToolReason::Policy);
}

}  // namespace

std::optional<ToolExit> RefuseByPolicy(const ToolRun& run, DriveAction action, const AttachedDrive& drive) {
    if (!RefusedByPolicy(action, run.policies)) {
        return std::nullopt;
    }
    return FinishRefusedByPolicy(run, action, drive);
}

std::optional<ToolExit> RefuseByState(const ToolRun& run, DriveAction action, const AttachedDrive& drive) {
    if (!RefusalForState(action, drive.state)) {
        return std::nullopt;
    }
    return EndForState(run, action, drive, DriveName(drive));
}

ToolExit FinishAction(const ToolRun& run, DriveAction action, const AttachedDrive& named,
                      const OperationOutcome& outcome, const wchar_t* doneKey, const JsonObject& details) {
    const AttachedDrive& drive = outcome.attached ? outcome.drive : named;
    const std::wstring name = DriveName(named);
    const DWORD error = outcome.error;
    auto finish = [&](ToolExit code, const AttachedDrive& subject, const std::wstring& message,
                      ToolReason reason = ToolReason::ByCode, DWORD detail = ERROR_SUCCESS) {
        return run.Finish(code, &subject, message, reason, detail, details);
    };
    switch (outcome.result) {
        case OperationResult::Done:
            return finish(ToolExit::Success, drive, ToolText(doneKey, DriveName(drive)));
        case OperationResult::StateChanged:
            return EndForState(run, action, drive, name, details);
        case OperationResult::Gone:
            return finish(ToolExit::NoSuchDrive, named, ToolText(L"CLI_Drive_Gone", name), ToolReason::Unplugged);
        case OperationResult::InUse:
            return finish(ToolExit::DriveInUse, drive, ToolText(L"CLI_Drive_Busy", name), ToolReason::InUse);
        case OperationResult::GateUntrusted:
            return finish(ToolExit::DriveInUse, drive, ToolText(L"CLI_Gate_Untrusted", name),
                          ToolReason::LockObjectForeign, error);
        case OperationResult::SameKeyTwice:
            return finish(ToolExit::Refused, drive, ToolText(L"CLI_Same_Key_Twice", ToWide(named.target.key)),
                          ToolReason::SameKeyTwice);
        case OperationResult::WrongPassword:
            return finish(ToolExit::WrongPassword, drive, ToolText(FailureKey(action, outcome.result)),
                          ToolReason::WrongPassword);
        case OperationResult::VolumeInUse:
            return finish(ToolExit::DriveInUse, drive, LockResultText(outcome.lock), ToolReason::VolumeInUse,
                          error);
        case OperationResult::Failed:
            if (action == DriveAction::Lock) {
                return finish(ToolExit::Failure, drive, LockResultText(outcome.lock), ToolReason::DriveFailed,
                              error);
            }
            if (outcome.attached && StateUnknown(outcome.drive.state)) {
                return finish(ToolExit::Failure, drive, ToolText(L"TIPS_Notice_GetStatusErro"),
                              ToolReason::StateUnknown, error);
            }
            return finish(ToolExit::Failure, drive, ToolText(FailureKey(action, outcome.result), name),
                          ToolReason::DriveFailed, error);
        case OperationResult::RestartFailed:
            return finish(ToolExit::Failure, drive, ToolText(L"CLI_Restart_Failed", name),
                          ToolReason::RestartFailed, error);
        case OperationResult::ResetUnfinished:
            return finish(ToolExit::Failure, drive, ToolText(L"TIPS_Alert_Reseting_Fail"),
                          ToolReason::ResetUnfinished, error);
        case OperationResult::NoSealedCopy:
            return finish(ToolExit::Refused, drive, ToolText(L"CLI_Trust_No_Copy", name), ToolReason::NoStoredCopy);
        case OperationResult::SealedCopyUnreadable:
            return finish(ToolExit::Refused, drive, ToolText(L"CLI_Trust_Copy_Kept", name),
                          ToolReason::StoredCopyUnreadable, error);
        case OperationResult::SealedCopyRefused:
            return finish(ToolExit::WrongPassword, drive, ToolText(L"CLI_Trust_Copy_Failed", name),
                          ToolReason::StoredCopyRefused);
        case OperationResult::TypedUnlockDue:
            return finish(ToolExit::Refused, drive, ToolText(L"CLI_Trust_Monthly_Check", name),
                          ToolReason::TypedUnlockDue);
        case OperationResult::LockedHere:
            return finish(ToolExit::Refused, drive, ToolText(L"CLI_Trust_Locked_Here", name),
                          ToolReason::LockedHere);
        case OperationResult::RefusedByPolicy:
            return FinishRefusedByPolicy(run, action, drive);
    }
    return finish(ToolExit::Failure, drive, ToolText(FailureKey(action, outcome.result), name),
                      ToolReason::Failure, error);
}
