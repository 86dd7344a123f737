#pragma once
// Secrets (passwords) live in fixed buffers that are wiped on every exit path.

#include <windows.h>

#include <cstddef>

namespace base {

inline void Burn(void* data, std::size_t size) noexcept { ::SecureZeroMemory(data, size); }

// A fixed buffer that wipes itself when it goes out of scope.
template <std::size_t Size>
struct BurnedBuffer {
    char bytes[Size] = {};
    ~BurnedBuffer() { Burn(bytes, Size); }
    BurnedBuffer() = default;
    BurnedBuffer(const BurnedBuffer&) = delete;
    BurnedBuffer& operator=(const BurnedBuffer&) = delete;
};

}  // namespace base
