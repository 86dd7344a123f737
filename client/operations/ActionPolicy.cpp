#include "client/operations/ActionPolicy.h"

namespace {

using PolicyField = std::optional<bool> OrganisationPolicies::*;

// The policy that may refuse `action` outright; null for an action none refuses. Finishing a
// reset whose erase happened is never refused: nothing more is lost by it.
PolicyField PolicyOf(DriveAction action) noexcept {
    switch (action) {
        case DriveAction::Reset:
            return &OrganisationPolicies::resetAllowed;
        case DriveAction::UnlockSealed:
            return &OrganisationPolicies::trustedUnlockAllowed;
        case DriveAction::UnlockTyped:
        case DriveAction::Lock:
        case DriveAction::SetPassword:
        case DriveAction::ChangePassword:
        case DriveAction::RemovePassword:
        case DriveAction::FinishReset:
        case DriveAction::Forget:
            break;
    }
    return nullptr;
}

}  // namespace

bool RefusedByPolicy(DriveAction action, const OrganisationPolicies& policies) noexcept {
    const PolicyField field = PolicyOf(action);
    return field != nullptr && !(policies.*field).value_or(true);
}

const wchar_t* PolicyRefusing(DriveAction action) noexcept {
    if (const PolicyField field = PolicyOf(action)) {
        for (const PolicyDefinition& definition : kPolicyDefinitions) {
            if (definition.field == field) {
                return definition.valueName;
            }
        }
    }
    return L"";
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
