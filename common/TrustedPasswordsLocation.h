#pragma once
// Where the client keeps the sealed passwords of drives trusted on this computer, and their
// removal with the suite. Shared by the client (which writes them) and the cleaner (which
// removes them).
//
// The key lies in the part of the user's hive that never roams: HKCU\Software\Classes\Local
// Settings is stored in the profile's local UsrClass.dat, not in NTUSER.DAT, so a roaming
// profile never carries the sealed copies to another computer.

#include <windows.h>

namespace trust {

// The product's own key (under the root the caller names) and the folder above it.
inline constexpr const wchar_t* kVendorKeyPath = L"Software\\Classes\\Local Settings\\Software\\Halvenmoor";
inline constexpr const wchar_t* kProductKeyPath = L"Software\\Classes\\Local Settings\\Software\\Halvenmoor\\VelquoraSSD";
inline constexpr const wchar_t* kTrustedPasswordsKeyPath =
    L"Software\\Classes\\Local Settings\\Software\\Halvenmoor\\VelquoraSSD\\TrustedPasswords";

// Below HKEY_LOCAL_MACHINE: the accounts' store secrets (client/trust/StoreSecret.h).
inline constexpr const wchar_t* kStoreSecretsKeyPath = L"Software\\Halvenmoor\\VelquoraSSD\\TrustedPasswordSecrets";

// Deletes the product's key with everything in it under `root` (HKEY_CURRENT_USER: the hive
// of the account the caller runs as), then the vendor's key when nothing else is left in it.
// ERROR_SUCCESS also when there was nothing to delete.
[[nodiscard]] LSTATUS DeleteProductKey(HKEY root) noexcept;

// Deletes every account's store secret under HKEY_LOCAL_MACHINE, then the product's and the
// vendor's keys there when nothing else is left in them. ERROR_SUCCESS also when there was none.
[[nodiscard]] LSTATUS DeleteStoreSecrets() noexcept;

}  // namespace trust
