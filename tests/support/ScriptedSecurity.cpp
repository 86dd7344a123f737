/*
 * Answers ownership reads from SDDL texts that a test sets beforehand, and hands a path without
 * such a text to the real system reader. Paths are lower-cased both when stored and when looked
 * up, so the two sides must keep the same folding. Probe folders are looked at first and logged in
 * every case, whether or not an answer was set for them.
 */
#include "ScriptedSecurity.h"

#include "base/Win32Handles.h"

#include <sddl.h>

#include <cwctype>

namespace testsupport {
namespace {

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text) {
        c = static_cast<wchar_t>(std::towlower(c));
    }
    return text;
}

bool IsProbe(const std::wstring& path) {
    // The last part of the path decides: with prefix P, `C:\a\P1` is a probe and `C:\P1\a` is not.
    const std::size_t separator = path.find_last_of(L'\\');
    const std::wstring name = separator == std::wstring::npos ? path : path.substr(separator + 1);
    return name.rfind(base::kOwnerProbePrefix, 0) == 0;
}

}  // namespace

void ScriptedSecurityReader::Report(const std::wstring& path, const std::wstring& sddl) {
    reported_[Lower(path)] = sddl;
}

void ScriptedSecurityReader::ReportForProbes(const std::wstring& sddl) {
    probesScripted_ = true;
    probeSddl_ = sddl;
}

// The log in probesRead is kept.
void ScriptedSecurityReader::Forget() {
    reported_.clear();
    probesScripted_ = false;
    probeSddl_.clear();
}

DWORD ScriptedSecurityReader::Read(HANDLE handle, const std::wstring& path,
                                   base::UniqueSecurityDescriptor& descriptor) {
    if (IsProbe(path)) {
        probesRead.push_back(path);
        if (probesScripted_) {
            return probeSddl_.empty() ? static_cast<DWORD>(ERROR_ACCESS_DENIED)
                                      : base::DescriptorFromSddl(probeSddl_.c_str(), descriptor);
        }
    }
    // A probe without an answer of its own comes here too, so Report works for its path as well.
    const auto found = reported_.find(Lower(path));
    if (found != reported_.end()) {
        return base::DescriptorFromSddl(found->second.c_str(), descriptor);
    }
    return system_.Read(handle, path, descriptor);
}

std::wstring SystemSddlOf(const std::wstring& path) {
    // FILE_FLAG_BACKUP_SEMANTICS is needed to open a folder; FILE_FLAG_OPEN_REPARSE_POINT makes a
    // link answer for itself.
    base::UniqueFileHandle handle(::CreateFileW(
        path.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    base::UniqueSecurityDescriptor descriptor;
    base::SystemSecurityReader reader;
    if (!handle || reader.Read(handle.get(), path, descriptor) != ERROR_SUCCESS) {
        return {};
    }
    wchar_t* text = nullptr;
    if (!::ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor.get(), SDDL_REVISION_1,
                                                                OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                                                &text, nullptr)) {
        return {};
    }
    std::wstring result = text;
    ::LocalFree(text);
    return result;
}

}  // namespace testsupport
