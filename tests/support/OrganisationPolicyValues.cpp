#include "OrganisationPolicyValues.h"

#include "base/Win32Handles.h"
#include "common/OrganisationPolicies.h"

namespace testsupport {

OrganisationPolicyValues::OrganisationPolicyValues() { (void)Clear(); }

OrganisationPolicyValues::~OrganisationPolicyValues() { (void)Clear(); }

bool OrganisationPolicyValues::Set(const wchar_t* valueName, DWORD value) const {
    return SetRaw(valueName, REG_DWORD,
                  std::vector<BYTE>(reinterpret_cast<const BYTE*>(&value), reinterpret_cast<const BYTE*>(&value) + sizeof value));
}

bool OrganisationPolicyValues::SetRaw(const wchar_t* valueName, DWORD type, const std::vector<BYTE>& bytes) const {
    base::UniqueRegistryKey key;
    if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kPolicyKeyPath, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr,
                          key.put(), nullptr) != ERROR_SUCCESS) {
        return false;
    }
    return ::RegSetValueExW(key.get(), valueName, 0, type, bytes.empty() ? nullptr : bytes.data(),
                            static_cast<DWORD>(bytes.size())) == ERROR_SUCCESS;
}

bool OrganisationPolicyValues::Clear() const {
    const LSTATUS status = ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kPolicyKeyPath);
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

}  // namespace testsupport
