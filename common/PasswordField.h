#pragma once
// The fixed buffers in which passwords reach the SDK. They wipe themselves when they die.

#include "base/SecureMemory.h"

#include <JMUsbDll.h>

#include <cstring>
#include <string_view>

// One narrow password, NUL-terminated, in 32 zero-filled bytes.
struct PasswordField {
    static constexpr std::size_t kMaxLength = jmusb::kPasswordBytes - 1;

    char bytes[jmusb::kPasswordBytes] = {};

    PasswordField() = default;
    PasswordField(const PasswordField& other) { std::memcpy(bytes, other.bytes, sizeof bytes); }
    PasswordField& operator=(const PasswordField& other) {
        std::memcpy(bytes, other.bytes, sizeof bytes);
        return *this;
    }
    ~PasswordField() { Clear(); }

    // Copies the text in; a text longer than 31 bytes is refused and leaves the field empty.
    [[nodiscard]] bool Assign(std::string_view text) noexcept {
        Clear();
        if (text.size() > kMaxLength) {
            return false;
        }
        std::memcpy(bytes, text.data(), text.size());
        return true;
    }

    void Clear() noexcept { base::Burn(bytes, sizeof bytes); }
};

// The current password field, then the new one.
struct PasswordChangeBlock {
    PasswordField current;
    PasswordField replacement;
};
static_assert(sizeof(PasswordField) == jmusb::kPasswordBytes);
static_assert(sizeof(PasswordChangeBlock) == jmusb::kPasswordBlockBytes);
