#include "client/operations/ActionTexts.h"

const wchar_t* FailureTextKey(DriveAction action) noexcept {
    switch (action) {
        case DriveAction::UnlockTyped:
        case DriveAction::UnlockSealed: return L"TIPS_Alert_Unlock_Fail";
        case DriveAction::SetPassword: return L"TIPS_Alert_Set_Password_Fail";
        case DriveAction::ChangePassword: return L"TIPS_Alert_Modif_Password_Fail";
        case DriveAction::RemovePassword: return L"TIPS_Alert_Close_Password_Fail";
        case DriveAction::Reset:
        case DriveAction::FinishReset: return L"TIPS_Alert_Reseting_Fail";
        case DriveAction::Lock: return L"TIPS_Alert_Lock_Fail";
        case DriveAction::Forget: break;
    }
    // Reached by Forget and by a value outside the enumeration, so callers must test for null.
    return nullptr;
}

const wchar_t* OutcomeFailureKey(DriveAction action, OperationResult result) noexcept {
    if (result == OperationResult::Failed && (action == DriveAction::UnlockTyped || action == DriveAction::UnlockSealed)) {
        return L"TIPS_Alert_Unlock_Error";
    }
    return FailureTextKey(action);
}
