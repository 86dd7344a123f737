#pragma once
// A SecurityReader for tests: reports the owner and DACL a test gives (as SDDL) for chosen paths,
// and what the system reports for every other one. Wine keeps no file descriptors, so this is how
// a test shows a folder made by another user, with their rights or an inherited entry.

#include "base/FolderOwnership.h"

#include <map>
#include <string>
#include <vector>

namespace testsupport {

// A user of the machine other than the one the tests run as.
inline constexpr const wchar_t* kOtherUserSid = L"S-1-5-21-1111-2222-3333-1001";

class ScriptedSecurityReader final : public base::SecurityReader {
public:
    // `path` (compared without regard to letter case) is reported with `sddl`.
    void Report(const std::wstring& path, const std::wstring& sddl);
    // Every probe folder (base::kOwnerProbePrefix) is reported with `sddl`; with an empty text its
    // read fails with ERROR_ACCESS_DENIED.
    void ReportForProbes(const std::wstring& sddl);
    // Back to the system's answers for every path.
    void Forget();

    [[nodiscard]] DWORD Read(HANDLE handle, const std::wstring& path,
                             base::UniqueSecurityDescriptor& descriptor) override;

    std::vector<std::wstring> probesRead;  // the probe folders asked for, in order

private:
    std::map<std::wstring, std::wstring> reported_;  // by lower-case path
    bool probesScripted_ = false;
    std::wstring probeSddl_;
    base::SystemSecurityReader system_;
};

// The owner and DACL of `path` as the system reports them, as SDDL ("" when they cannot be read).
[[nodiscard]] std::wstring SystemSddlOf(const std::wstring& path);

}  // namespace testsupport
