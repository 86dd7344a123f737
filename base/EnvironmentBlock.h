#pragma once
// An environment block as CreateProcess takes it with CREATE_UNICODE_ENVIRONMENT.

#include <string>

namespace base {

// The "name=value" entries in the order given, each ended by a NUL, then the NUL that ends the
// block.
template <typename Entries>
[[nodiscard]] std::wstring JoinEnvironmentBlock(const Entries& entries) {
    std::wstring block;
    for (const std::wstring& entry : entries) {
        block += entry;
        block += L'\0';
    }
    block += L'\0';
    return block;
}

}  // namespace base
