#include "client/operations/ActionPolicy.h"

bool RefusedByPolicy(DriveAction action, const OrganisationPolicies& policies) noexcept {
    switch (action) {
        case DriveAction::Reset:
            return !policies.ResetAllowed();
        case DriveAction::UnlockSealed:
            return !policies.TrustedUnlockAllowed();
        case DriveAction::UnlockTyped:
        case DriveAction::Lock:
        case DriveAction::SetPassword:
        case DriveAction::ChangePassword:
        case DriveAction::RemovePassword:
        case DriveAction::FinishReset:
        case DriveAction::Forget:
            break;
    }
    return false;
}

namespace {

const wchar_t* ValueNameOf(std::optional<bool> OrganisationPolicies::*field) noexcept {
    for (const PolicyDefinition& definition : kPolicyDefinitions) {
        if (definition.field == field) {
            return definition.valueName;
        }
    }
    return L"";
}

}  // namespace

const wchar_t* PolicyRefusing(DriveAction action) noexcept {
    switch (action) {
        case DriveAction::Reset:
            return ValueNameOf(&OrganisationPolicies::resetAllowed);
        case DriveAction::UnlockSealed:
            return ValueNameOf(&OrganisationPolicies::trustedUnlockAllowed);
        default:
            return L"";
    }
}

const trust::TrustedPasswords* StoreAllowedBy(const OrganisationPolicies& policies,
                                             const trust::TrustedPasswords* store) {
    if (policies.TrustedUnlockAllowed()) {
        return store;
    }
    if (store != nullptr) {
        // A key that cannot be deleted now is tried again whenever it is next seen; meanwhile
        // nothing reads it.
        (void)store->ForgetAll();
    }
    return nullptr;
}
