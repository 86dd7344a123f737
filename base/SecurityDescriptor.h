#pragma once
// Security descriptors that LocalFree releases: built from SDDL, or read from an object.

#include "base/UniqueResource.h"

#include <windows.h>
#include <sddl.h>

namespace base {

namespace detail {
inline void FreeLocalDescriptor(PSECURITY_DESCRIPTOR descriptor) noexcept { ::LocalFree(descriptor); }
}  // namespace detail

using UniqueSecurityDescriptor = UniqueResource<NullInvalidTraits<PSECURITY_DESCRIPTOR, detail::FreeLocalDescriptor>>;

// The descriptor written as `sddl`; the Win32 error when the text is not a valid descriptor.
[[nodiscard]] inline DWORD DescriptorFromSddl(const wchar_t* sddl, UniqueSecurityDescriptor& descriptor) noexcept {
    PSECURITY_DESCRIPTOR built = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &built, nullptr)) {
        descriptor.reset();
        return ::GetLastError();
    }
    descriptor.reset(built);
    return ERROR_SUCCESS;
}

}  // namespace base
