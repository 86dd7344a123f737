#include "PasswordHash.h"

#include "base/SecureMemory.h"
#include "base/UniqueResource.h"

#include <windows.h>
#include <bcrypt.h>

#include <vector>

namespace jmsim {
namespace {

void CloseAlgorithm(BCRYPT_ALG_HANDLE algorithm) noexcept { ::BCryptCloseAlgorithmProvider(algorithm, 0); }
using UniqueAlgorithm = base::UniqueResource<base::NullInvalidTraits<BCRYPT_ALG_HANDLE, CloseAlgorithm>>;

bool Derive(std::string_view password, const StoredPassword& parameters,
            std::array<std::uint8_t, 32>& digest) {
    UniqueAlgorithm algorithm;
    if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(algorithm.put(), BCRYPT_SHA256_ALGORITHM, nullptr,
                                                      BCRYPT_ALG_HANDLE_HMAC_FLAG))) {
        return false;
    }
    // The API wants a writable buffer; the copy is wiped when it dies.
    std::vector<UCHAR> secret(password.begin(), password.end());
    secret.push_back(0);
    std::array<UCHAR, 16> salt = parameters.salt;
    NTSTATUS status = ::BCryptDeriveKeyPBKDF2(algorithm.get(), secret.data(), static_cast<ULONG>(password.size()),
                                              salt.data(), static_cast<ULONG>(salt.size()), parameters.iterations,
                                              digest.data(), static_cast<ULONG>(digest.size()), 0);
    base::Burn(secret.data(), secret.size());
    return BCRYPT_SUCCESS(status);
}

}  // namespace

bool HashPassword(std::string_view password, StoredPassword& stored) {
    StoredPassword fresh;
    if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, fresh.salt.data(), static_cast<ULONG>(fresh.salt.size()),
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
        return false;
    }
    if (!Derive(password, fresh, fresh.digest)) {
        return false;
    }
    stored = fresh;
    return true;
}

bool VerifyPassword(std::string_view password, const StoredPassword& stored) {
    if (stored.iterations == 0) {
        return false;
    }
    std::array<std::uint8_t, 32> digest{};
    if (!Derive(password, stored, digest)) {
        return false;
    }
    std::uint8_t difference = 0;
    for (std::size_t i = 0; i < digest.size(); ++i) {
        difference |= static_cast<std::uint8_t>(digest[i] ^ stored.digest[i]);
    }
    base::Burn(digest.data(), digest.size());
    return difference == 0;
}

}  // namespace jmsim
