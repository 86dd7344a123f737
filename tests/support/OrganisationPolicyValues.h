#pragma once
// The organisation's policies as a test sets them: values written under the real policy key of
// the test's prefix (common/OrganisationPolicies.h), the whole key deleted again at the end, so
// that the programs the test starts read them as they would from Group Policy.

#include <windows.h>

#include <string>
#include <vector>

namespace testsupport {

class OrganisationPolicyValues {
public:
    // Starts from no policy at all.
    OrganisationPolicyValues();
    ~OrganisationPolicyValues();
    OrganisationPolicyValues(const OrganisationPolicyValues&) = delete;
    OrganisationPolicyValues& operator=(const OrganisationPolicyValues&) = delete;

    // A REG_DWORD, as the templates' Enabled (1) and Disabled (0) write it.
    [[nodiscard]] bool Set(const wchar_t* valueName, DWORD value) const;
    // Any type and bytes, for values the reader must take as not set.
    [[nodiscard]] bool SetRaw(const wchar_t* valueName, DWORD type, const std::vector<BYTE>& bytes) const;
    // Every value gone, as when no policy is configured.
    [[nodiscard]] bool Clear() const;
};

}  // namespace testsupport
