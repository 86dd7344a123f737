#include "client/pages/OutcomeText.h"

#include "client/operations/ActionTexts.h"
#include "client/operations/LockText.h"
#include "client/text/LanguageFile.h"

namespace {

// The action's failure text; none for forgetting a copy, whose button simply stays.
std::wstring FailureText(DriveAction action) {
    const wchar_t* key = FailureTextKey(action);
    return key != nullptr ? GetLangText(key) : std::wstring();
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
            return FailureText(action);
        case OperationResult::Failed:
            if (action == DriveAction::Lock) {
                return LockResultText(outcome.lock);
            }
            if (outcome.attached && StateUnknown(outcome.drive.state)) {
                return GetLangText(L"TIPS_Notice_GetStatusErro");
            }
            return GetLangText(OutcomeFailureKey(action, outcome.result));
        case OperationResult::RefusedByPolicy:
            // A kept password the organisation does not allow is simply not offered.
            return action == DriveAction::Reset ? GetLangText(L"TIPS_Policy_Reset_Off") : std::wstring();
    }
    return FailureText(action);
}
