#pragma once
// The drives trusted on this computer: each drive's password sealed for the Windows account
// the process runs as (client/trust/DataProtection.h, with the account's store secret and the
// identity key as extra entropy, client/trust/StoreSecret.h), with
// the time of the last typed unlock sealed beside it, kept as one registry value per drive
// under that account's own hive (common/TrustedPasswordsLocation.h). Never a plain copy, never
// a file, never the roaming part of the profile. The key and the secret are for elevated code
// only (client/trust/StoreKeyRights.h): the account's non-elevated programs neither read nor
// plant a copy.
//
// Whose copy: HKEY_CURRENT_USER and the data protection both belong to the account of the
// process's token. A standard user's client runs elevated as the administrator who approved
// the prompt, so its hive and keys are that administrator's: a copy stored then would be the
// administrator's and would open the drive for whoever the administrator elevates next. The
// window therefore offers the feature only when the client runs as the session's own user
// (client/trust/SessionAccount.h); see there.
//
// Which drive: a copy is handed to the drive that reports the identity key it was stored for.
// The bridge offers no proof of a drive's identity, so a device made to report a trusted drive's
// key would be sent its password. The copy is a convenience each owner turns on per drive, on a
// computer they trust; a drive that refuses the copy makes it go (CopyFollowsDrive.h).
//
// Window-free and safe to call from any thread: the window, its jobs and a command-line tool
// call the same operations.

#include "client/trust/StoreKeyRights.h"
#include "client/trust/StoreSecret.h"
#include "client/trust/TrustClock.h"
#include "common/PasswordField.h"

#include <windows.h>

#include <cstdint>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace trust {

// HKEY_LOCAL_MACHINE\Software\Halvenmoor\VelquoraSSD\TrustedPasswordSecrets
[[nodiscard]] StoreSecretLocation DefaultSecretLocation();

// The registry key the values live in (root and path below it), where the account's store
// secret is kept, and what the keys' rights are applied and opened with.
struct StoreLocation {
    HKEY root = HKEY_CURRENT_USER;
    std::wstring path;
    StoreSecretLocation secret = DefaultSecretLocation();
    std::shared_ptr<KeyRights> rights = std::make_shared<SystemKeyRights>();
};
// HKEY_CURRENT_USER\Software\Classes\Local Settings\Software\Halvenmoor\VelquoraSSD\TrustedPasswords
[[nodiscard]] StoreLocation DefaultStoreLocation();

// What reading a drive's copy found.
struct SealedCopy {
    enum class State {
        None,        // no copy for this drive
        Opened,      // the password is in the caller's field
        Unreadable,  // a copy that cannot be opened here (another account's, moved, damaged, no
                     // secret, or a store this process may not read)
    };
    State state = State::None;
    std::uint64_t lastTypedUnlock = 0;  // TrustClock units; only when Opened
    DWORD error = ERROR_SUCCESS;        // why, when Unreadable
};

// One copy as the list of this account's copies shows it: never its password.
struct StoredCopy {
    std::string identityKey;
    SealedCopy::State state = SealedCopy::State::Unreadable;  // Opened: it opens here now
    std::uint64_t lastTypedUnlock = 0;                         // TrustClock units; only when Opened
    bool lockedHere = false;
};

class TrustedPasswords {
public:
    explicit TrustedPasswords(StoreLocation location = DefaultStoreLocation(),
                              std::shared_ptr<const TrustClock> clock = std::make_shared<SystemTrustClock>());

    // Whether a copy exists for the drive (not whether it opens).
    [[nodiscard]] bool IsTrusted(std::string_view identityKey) const;
    // Seals the password and stores it for the drive, with now as the last typed unlock: call it
    // after the typed password unlocked the drive. ERROR_SUCCESS, or the Win32 error (nothing is
    // stored then; an identity key that cannot name a value gives ERROR_INVALID_NAME).
    [[nodiscard]] DWORD Store(std::string_view identityKey, const PasswordField& password) const;
    // Reads and opens the drive's copy into `password` (wiped unless Opened).
    [[nodiscard]] SealedCopy Load(std::string_view identityKey, PasswordField& password) const;
    // Whether an opened copy should not be used now: the owner types the password instead.
    [[nodiscard]] bool TypedUnlockDue(const SealedCopy& copy) const;
    // Deletes the drive's copy; ERROR_SUCCESS also when there was none.
    [[nodiscard]] DWORD Forget(std::string_view identityKey) const;
    // Marks the drive as locked by its owner on this computer (or takes the mark away): a marked
    // drive is not opened with its copy until its password is typed again. Every front end
    // reads the same mark.
    [[nodiscard]] DWORD MarkLockedHere(std::string_view identityKey, bool locked) const;
    [[nodiscard]] bool IsLockedHere(std::string_view identityKey) const;
    // Every copy of this account, in the store's order; each is opened to read the time sealed in
    // it, and its password wiped at once. ERROR_SUCCESS (also for none) or the Win32 error.
    [[nodiscard]] DWORD List(std::vector<StoredCopy>& copies) const;
    // Deletes every copy of this account; ERROR_SUCCESS also when there was none.
    [[nodiscard]] DWORD ForgetAll() const;


private:
    StoreLocation location_;
    std::shared_ptr<const TrustClock> clock_;
};

}  // namespace trust
