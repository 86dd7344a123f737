/*
 * Opens or creates a named 64-bit counter in shared memory and works on it with interlocked calls,
 * so processes need no lock around it. If the constructor gets no view, counter_ stays null:
 * Current returns nothing and Raise does nothing.
 */
#include "StateGeneration.h"

#include <sddl.h>

namespace jmsim {

StateGeneration::StateGeneration(const std::wstring& name, const wchar_t* sddl) {
    constexpr DWORD kAccess = FILE_MAP_READ | FILE_MAP_WRITE;
    // The second pass is for a mapping that appears between the failed open and the create.
    for (int attempt = 0; attempt < 2 && !mapping_; ++attempt) {
        mapping_.reset(::OpenFileMappingW(kAccess, FALSE, name.c_str()));
        if (mapping_ || ::GetLastError() != ERROR_FILE_NOT_FOUND) {
            break;
        }
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr)) {
            break;
        }
        SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
        // Backed by the paging file, so a new count starts at 0.
        mapping_.reset(::CreateFileMappingW(INVALID_HANDLE_VALUE, &attributes, PAGE_READWRITE, 0, sizeof(LONG64),
                                            name.c_str()));
        // Read before LocalFree, which may overwrite the last error.
        const DWORD error = ::GetLastError();
        ::LocalFree(descriptor);
        if (mapping_ && error == ERROR_ALREADY_EXISTS) {
            // Another process created it in between, with its own rights: open it as above.
            mapping_.reset();
        }
    }
    if (mapping_) {
        counter_ = static_cast<volatile LONG64*>(
            ::MapViewOfFile(mapping_.get(), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, sizeof(LONG64)));
    }
}

StateGeneration::~StateGeneration() {
    if (counter_ != nullptr) {
        ::UnmapViewOfFile(const_cast<LONG64*>(counter_));
    }
}

std::optional<std::int64_t> StateGeneration::Current() const noexcept {
    if (counter_ == nullptr) {
        return std::nullopt;
    }
    // Swaps 0 for 0, so the count is unchanged, yet the 64-bit read is atomic in 32-bit processes
    // too; it needs a writable view.
    return ::InterlockedCompareExchange64(counter_, 0, 0);
}

void StateGeneration::Raise() noexcept {
    if (counter_ != nullptr) {
        ::InterlockedIncrement64(counter_);
    }
}

}  // namespace jmsim
