#include "client/trust/CopyFollowsDrive.h"

namespace trust {

// A failure to store or delete leaves nothing the caller could do better: a copy that stays
// stale fails its next automatic unlock and is deleted then.

void CopyAfterTypedUnlock(const TrustedPasswords& store, std::string_view identityKey, bool keepTrusted,
                          const PasswordField& password) {
    (void)(keepTrusted ? store.Store(identityKey, password) : store.Forget(identityKey));
}

void CopyAfterSealedUnlockFailed(const TrustedPasswords& store, std::string_view identityKey) {
    (void)store.Forget(identityKey);
}

void CopyAfterPasswordChanged(const TrustedPasswords& store, std::string_view identityKey,
                              const PasswordField& replacement) {
    if (store.IsTrusted(identityKey) && store.Store(identityKey, replacement) != ERROR_SUCCESS) {
        (void)store.Forget(identityKey);
    }
}

void CopyAfterPasswordGone(const TrustedPasswords& store, std::string_view identityKey) {
    (void)store.Forget(identityKey);
}

}  // namespace trust
