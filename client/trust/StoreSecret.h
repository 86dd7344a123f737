#pragma once
// The account's store secret: random bytes kept for each account in a key of the local machine
// that only SYSTEM and the Administrators may open (client/trust/StoreKeyRights.h), and added to
// the extra entropy of every sealed copy. The drive's identity key alone is public (it names the
// value), so without the secret any program of the account could open a copy it read, or seal
// one to plant; with it, only elevated code can do either. Ordinary users cannot make keys below
// the local machine's software key, so nobody can set the secret up before the client does.

#include "base/SecureMemory.h"
#include "client/trust/StoreKeyRights.h"

#include <windows.h>

#include <string>

namespace trust {

inline constexpr std::size_t kStoreSecretBytes = 32;

// The secret, wiped when it goes.
using StoreSecretBytes = base::BurnedBuffer<kStoreSecretBytes>;

// Where the secrets are kept: a key, one binary value per account named by its SID.
struct StoreSecretLocation {
    HKEY root = HKEY_LOCAL_MACHINE;
    std::wstring path;
};

// Reads the secret of the account the process runs as. With `make`, a missing or damaged one is
// made (and the key given the store's rights). ERROR_SUCCESS with `secret` filled; else the
// Win32 error (ERROR_FILE_NOT_FOUND: there is none and none was to be made) and `secret` wiped.
[[nodiscard]] DWORD ReadStoreSecret(KeyRights& rights, const StoreSecretLocation& location, bool make,
                                    StoreSecretBytes& secret);

}  // namespace trust
