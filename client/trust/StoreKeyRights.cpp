/*
 * Opens registry keys and gives them the store's rights. Creation turns the fixed descriptor text
 * into a descriptor, creates or opens the key with it, then applies it again through the rights
 * object, because the system ignores the creation attributes for a key that already exists. The
 * caller receives the handle only after that last step succeeds.
 */
#include "client/trust/StoreKeyRights.h"

namespace trust {

DWORD SystemKeyRights::Apply(HKEY key, const std::wstring&, PSECURITY_DESCRIPTOR descriptor) {
    // The flags name the parts to replace. The protected flag keeps entries of the parent key from
    // being inherited into the DACL.
    return static_cast<DWORD>(::RegSetKeySecurity(key,
                                                  OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                                      PROTECTED_DACL_SECURITY_INFORMATION | LABEL_SECURITY_INFORMATION,
                                                  descriptor));
}

DWORD SystemKeyRights::Open(HKEY root, const std::wstring& path, REGSAM access, base::UniqueRegistryKey& key) {
    HKEY opened = nullptr;
    const LSTATUS status = ::RegOpenKeyExW(root, path.c_str(), 0, access, &opened);
    if (status == ERROR_SUCCESS) {
        key.reset(opened);
    }
    return static_cast<DWORD>(status);
}

DWORD CreateProtectedKey(KeyRights& rights, HKEY root, const std::wstring& path, REGSAM access,
                         base::UniqueRegistryKey& key) {
    // Emptied first, so that after any failure below the caller holds no key, not even an earlier
    // one.
    key.reset();
    base::UniqueSecurityDescriptor descriptor;
    if (const DWORD error = base::DescriptorFromSddl(kStoreKeySddl, descriptor); error != ERROR_SUCCESS) {
        return error;
    }
    // Made with the rights from its first moment; a key that was there before gets them now.
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
    HKEY opened = nullptr;
    // WRITE_DAC and WRITE_OWNER are added to the caller's access because applying the DACL, owner
    // and label needs them.
    const LSTATUS status = ::RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                             access | WRITE_DAC | WRITE_OWNER, &attributes, &opened, nullptr);
    if (status != ERROR_SUCCESS) {
        return static_cast<DWORD>(status);
    }
    base::UniqueRegistryKey created(opened);
    if (const DWORD error = rights.Apply(created.get(), path, descriptor.get()); error != ERROR_SUCCESS) {
        return error;
    }
    key = std::move(created);
    return ERROR_SUCCESS;
}

}  // namespace trust
