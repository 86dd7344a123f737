#pragma once
// What becomes of a drive's sealed copy after an operation on the drive: one rule for the window
// and the command-line tool, so that both keep the copies in step with the drives alike. Window-
// free; called from a job or a console thread with the store the caller may use (the caller
// decides that: client/trust/SessionAccount.h).

#include "client/trust/TrustedPasswords.h"
#include "common/PasswordField.h"

#include <string_view>

namespace trust {

// A typed password unlocked the drive: sealed anew when the owner keeps the drive trusted (the
// 30 days start again), else no copy is kept.
void CopyAfterTypedUnlock(const TrustedPasswords& store, std::string_view identityKey, bool keepTrusted,
                          const PasswordField& password);

// The copy did not open the drive (its password was changed elsewhere) or cannot be opened here:
// it never will, so it is deleted. Nothing retries.
void CopyAfterSealedUnlockFailed(const TrustedPasswords& store, std::string_view identityKey);

// The password was changed through this client: a trusted drive's copy follows the new password;
// one that cannot be sealed goes rather than keep the old one. An untrusted drive gets no copy.
void CopyAfterPasswordChanged(const TrustedPasswords& store, std::string_view identityKey,
                              const PasswordField& replacement);

// The drive has no password any more (removed, or erased by a reset): nothing to keep.
void CopyAfterPasswordGone(const TrustedPasswords& store, std::string_view identityKey);

}  // namespace trust
