#include "common/OrganisationPolicies.h"

#include "base/Win32Handles.h"

std::optional<bool> ReadZeroOrOne(HKEY key, const wchar_t* valueName) {
    DWORD type = REG_NONE;
    DWORD value = 0;
    DWORD size = sizeof value;
    if (::RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof value || value > 1) {
        return std::nullopt;
    }
    return value == 1;
}

OrganisationPolicies ReadOrganisationPolicies(HKEY root, const wchar_t* path) {
    OrganisationPolicies policies;
    base::UniqueRegistryKey key;
    // The 64-bit view also from the shipped 32-bit programs: Group Policy writes there.
    if (::RegOpenKeyExW(root, path, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, key.put()) != ERROR_SUCCESS) {
        return policies;
    }
    for (const PolicyDefinition& definition : kPolicyDefinitions) {
        switch (definition.kind) {
            case PolicyValueKind::Boolean:
                policies.*definition.field = ReadZeroOrOne(key.get(), definition.valueName);
                break;
        }
    }
    return policies;
}
