#pragma once
// The rights of the keys that hold the sealed passwords and the account's store secret.
//
// The feature serves elevated administrators only, and the consent prompt is what keeps their
// elevated programs apart from everything else they run. So the keys are made (and, when a key
// was there before, made again) with rights for SYSTEM and the Administrators alone and a high
// integrity label that refuses reading, writing and execution from below: the same account's
// non-elevated programs, whose token holds the Administrators only for denial, can neither read
// a copy nor plant one. The owner is the Administrators, so that no account's own implicit rights
// on the key remain.
//
// Applying and reading the rights goes through KeyRights, so that a test can show what a
// non-elevated program would be granted where the system under test keeps no rights of keys.

#include "base/SecurityDescriptor.h"
#include "base/Win32Handles.h"

#include <windows.h>

#include <string>

namespace trust {

inline constexpr const wchar_t* kStoreKeySddl =
    L"O:BAG:SYD:P(A;OICI;KA;;;SY)(A;OICI;KA;;;BA)S:(ML;OICI;NWNRNX;;;HI)";

// What the rights of a key are applied and judged with.
class KeyRights {
public:
    virtual ~KeyRights() = default;
    // Gives the open key (opened with WRITE_DAC | WRITE_OWNER) the descriptor's owner, protected
    // DACL and label. ERROR_SUCCESS or the Win32 error.
    [[nodiscard]] virtual DWORD Apply(HKEY key, const std::wstring& path, PSECURITY_DESCRIPTOR descriptor) = 0;
    // Opens the existing key `path` below `root` with `access`, as the caller's rights allow.
    [[nodiscard]] virtual DWORD Open(HKEY root, const std::wstring& path, REGSAM access,
                                     base::UniqueRegistryKey& key) = 0;
};

// The system's own: RegSetKeySecurity and RegOpenKeyExW.
class SystemKeyRights final : public KeyRights {
public:
    [[nodiscard]] DWORD Apply(HKEY key, const std::wstring& path, PSECURITY_DESCRIPTOR descriptor) override;
    [[nodiscard]] DWORD Open(HKEY root, const std::wstring& path, REGSAM access,
                             base::UniqueRegistryKey& key) override;
};

// Makes (or opens) the key `path` below `root` with `access` and gives it the store's rights,
// whether it was made now or was there before, made by whoever. Nothing is opened when the
// rights cannot be given.
[[nodiscard]] DWORD CreateProtectedKey(KeyRights& rights, HKEY root, const std::wstring& path, REGSAM access,
                                       base::UniqueRegistryKey& key);

}  // namespace trust
