#include "service/PoliciesAtStart.h"

#include "common/TrustedPasswordsLocation.h"

void ApplyPoliciesAtStart(const OrganisationPolicies& policies) noexcept {
    if (!policies.TrustedUnlockAllowed()) {
        // A secret that cannot be deleted now is tried again at the next start; the front ends
        // use no copy meanwhile.
        (void)trust::DeleteStoreSecrets();
    }
}
