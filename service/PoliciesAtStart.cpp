#include "service/PoliciesAtStart.h"

#include "base/Win32Handles.h"
#include "common/TrustedPasswordsLocation.h"

namespace {

bool SecretsKept() noexcept {
    base::UniqueRegistryKey key;
    return ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, trust::kStoreSecretsKeyPath, 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

}  // namespace

void ApplyPoliciesAtStart(const OrganisationPolicies& policies, std::wstring_view service,
                          const audit::EventLog& log) noexcept {
    if (!policies.TrustedUnlockAllowed()) {
        // A secret that cannot be deleted now is tried again at the next start; the front ends
        // use no copy meanwhile. Told once, when there were secrets to delete.
        const bool kept = SecretsKept();
        if (trust::DeleteStoreSecrets() == ERROR_SUCCESS && kept) {
            log.Write(audit::EventId::StoredCopiesVoidedByPolicy, service, L"AllowTrustedComputerUnlock");
        }
    }
}
