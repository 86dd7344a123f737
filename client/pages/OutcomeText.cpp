#include "client/pages/OutcomeText.h"

#include "client/operations/LockText.h"
#include "client/text/LanguageFile.h"

namespace {

const wchar_t* FailureKey(DriveAction action) noexcept {
    switch (action) {
        case DriveAction::UnlockTyped:
        case DriveAction::UnlockSealed: return L"TIPS_Alert_Unlock_Fail";
        case DriveAction::SetPassword: return L"TIPS_Alert_Set_Password_Fail";
        case DriveAction::ChangePassword: return L"TIPS_Alert_Modif_Password_Fail";
        case DriveAction::RemovePassword: return L"TIPS_Alert_Close_Password_Fail";
        case DriveAction::Reset:
        case DriveAction::FinishReset: return L"TIPS_Alert_Reseting_Fail";
        case DriveAction::Lock:
        case DriveAction::Forget: break;
    }
    return L"TIPS_Alert_Lock_Fail";
}

}  // namespace

std::wstring OutcomeText(DriveAction action, const OperationOutcome& outcome) {
    switch (outcome.result) {
        case OperationResult::Done:
        case OperationResult::NoSealedCopy:
        case OperationResult::SealedCopyUnreadable:
        case OperationResult::SealedCopyRefused:
        case OperationResult::TypedUnlockDue:
        case OperationResult::LockedHere:
            return {};
        case OperationResult::StateChanged: return GetLangText(L"TIPS_Alert_Drive_Changed");
        case OperationResult::Gone: return GetLangText(L"TIPS_Alert_Drive_Gone");
        case OperationResult::InUse: return GetLangText(L"TIPS_Alert_Drive_Busy");
        case OperationResult::GateUntrusted: return GetLangText(L"TIPS_Alert_Drive_Guard_Foreign");
        case OperationResult::SameKeyTwice: return GetLangText(L"TIPS_Alert_TwoSSD_Warning");
        case OperationResult::RestartFailed: return GetLangText(L"TIPS_Alert_Restart_Failed");
        case OperationResult::VolumeInUse: return LockResultText(outcome.lock);
        case OperationResult::WrongPassword:
        case OperationResult::ResetUnfinished:
            return GetLangText(FailureKey(action));
        case OperationResult::Failed:
            return action == DriveAction::Lock ? LockResultText(outcome.lock) : GetLangText(FailureKey(action));
    }
    return GetLangText(FailureKey(action));
}
