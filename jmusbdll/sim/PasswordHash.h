#pragma once
// Passwords are kept only as a salted PBKDF2-HMAC-SHA256 digest, never in clear text.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace jmsim {

struct StoredPassword {
    static constexpr std::uint32_t kIterations = 20000;
    std::array<std::uint8_t, 16> salt{};
    std::array<std::uint8_t, 32> digest{};
    std::uint32_t iterations = kIterations;
};

// Fills `bytes` from the system's random generator; false when it fails.
[[nodiscard]] bool GenerateRandom(void* bytes, std::size_t size);

// Derives a digest of `password` with a fresh random salt. False when the system's
// cryptography provider fails.
[[nodiscard]] bool HashPassword(std::string_view password, StoredPassword& stored);

// True when `password` derives the stored digest; compared in constant time.
[[nodiscard]] bool VerifyPassword(std::string_view password, const StoredPassword& stored);

}  // namespace jmsim
