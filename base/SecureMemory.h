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

// A wide text in a fixed buffer that wipes itself: a password read from a field, filtered or
// compared without a copy left in freed memory.
template <std::size_t Capacity>
class SecretWideText {
public:
    SecretWideText() = default;
    ~SecretWideText() { Clear(); }
    SecretWideText(const SecretWideText&) = delete;
    SecretWideText& operator=(const SecretWideText&) = delete;

    static constexpr std::size_t capacity() noexcept { return Capacity; }
    // Room for Capacity characters and a terminating zero.
    [[nodiscard]] wchar_t* buffer() noexcept { return chars_; }
    [[nodiscard]] const wchar_t* c_str() const noexcept { return chars_; }
    [[nodiscard]] std::size_t size() const noexcept { return length_; }
    [[nodiscard]] bool empty() const noexcept { return length_ == 0; }
    // After the buffer was written: the text ends at the first zero, at most Capacity long.
    void SetLength(std::size_t length) noexcept {
        length_ = length < Capacity ? length : Capacity;
        chars_[length_] = L'\0';
    }
    void Clear() noexcept {
        Burn(chars_, sizeof chars_);
        length_ = 0;
    }
    [[nodiscard]] bool Equals(const SecretWideText& other) const noexcept {
        if (length_ != other.length_) {
            return false;
        }
        for (std::size_t i = 0; i < length_; ++i) {
            if (chars_[i] != other.chars_[i]) {
                return false;
            }
        }
        return true;
    }

private:
    wchar_t chars_[Capacity + 1] = {};
    std::size_t length_ = 0;
};

}  // namespace base
