/*
 * Turns passwords into salted digests and checks them, using bcrypt entries bound at run time.
 * HashPassword draws a salt and derives a digest from it; VerifyPassword derives again with the
 * stored salt and iteration count and compares the results. Both go through Derive, which works on
 * a copy of the password that is wiped afterwards. An entry that could not be bound counts as a
 * failed status there, so the caller gets false.
 */
#include "PasswordHash.h"

#include "base/SecureMemory.h"
#include "base/SystemLibrary.h"
#include "base/UniqueResource.h"

#include <windows.h>
#include <bcrypt.h>

#include <cstring>
#include <memory>
#include <new>

namespace jmsim {
namespace {

// bcrypt is not a KnownDLL: bound from System32 at run time (the library runs inside the
// elevated client and the service).
struct CryptographyCalls {
    // Must stay the first member: members are initialized in the order of declaration, and each
    // entry below takes the library.
    base::SystemLibrary library{L"bcrypt.dll"};
    base::SystemEntry<decltype(&::BCryptOpenAlgorithmProvider)> OpenAlgorithmProvider{library,
                                                                                     "BCryptOpenAlgorithmProvider"};
    base::SystemEntry<decltype(&::BCryptCloseAlgorithmProvider)> CloseAlgorithmProvider{
        library, "BCryptCloseAlgorithmProvider"};
    base::SystemEntry<decltype(&::BCryptDeriveKeyPBKDF2)> DeriveKeyPBKDF2{library, "BCryptDeriveKeyPBKDF2"};
    base::SystemEntry<decltype(&::BCryptGenRandom)> GenRandom{library, "BCryptGenRandom"};
};

const CryptographyCalls& Cryptography() {
    // Bound at the first call and then shared; the language makes this initialization run once
    // even when threads race for it.
    static const CryptographyCalls calls;
    return calls;
}

// Stands in for the result of a call whose entry is missing. As an NTSTATUS it is negative, so
// BCRYPT_SUCCESS is false for it.
constexpr NTSTATUS kEntryMissing = static_cast<NTSTATUS>(0xC0000139L);  // STATUS_ENTRYPOINT_NOT_FOUND

void CloseAlgorithm(BCRYPT_ALG_HANDLE algorithm) noexcept { (void)Cryptography().CloseAlgorithmProvider(algorithm, 0); }
using UniqueAlgorithm = base::UniqueResource<base::NullInvalidTraits<BCRYPT_ALG_HANDLE, CloseAlgorithm>>;

// A writable copy of a password in one heap block of its final size, wiped when it goes.
class SecretBuffer {
public:
    // The extra zero byte gives even an empty password a block of its own; Derive passes the
    // length without it. A failed allocation shows in ok() instead of throwing.
    explicit SecretBuffer(std::string_view text) noexcept
        : size_(text.size() + 1), bytes_(new (std::nothrow) UCHAR[text.size() + 1]) {
        if (bytes_ != nullptr) {
            std::memcpy(bytes_.get(), text.data(), text.size());
            bytes_[text.size()] = 0;
        }
    }
    ~SecretBuffer() {
        if (bytes_ != nullptr) {
            base::Burn(bytes_.get(), size_);
        }
    }
    SecretBuffer(const SecretBuffer&) = delete;
    SecretBuffer& operator=(const SecretBuffer&) = delete;
    [[nodiscard]] bool ok() const noexcept { return bytes_ != nullptr; }
    [[nodiscard]] UCHAR* data() const noexcept { return bytes_.get(); }

private:
    std::size_t size_;
    std::unique_ptr<UCHAR[]> bytes_;
};

bool Derive(std::string_view password, const StoredPassword& parameters,
            std::array<std::uint8_t, 32>& digest) {
    UniqueAlgorithm algorithm;
    // The HMAC flag is needed because PBKDF2 uses the provider as its keyed pseudo-random
    // function; a plain hash provider does not serve.
    if (!BCRYPT_SUCCESS(Cryptography()
                            .OpenAlgorithmProvider(algorithm.put(), BCRYPT_SHA256_ALGORITHM, nullptr,
                                                   BCRYPT_ALG_HANDLE_HMAC_FLAG)
                            .value_or(kEntryMissing))) {
        return false;
    }
    // The API wants a writable buffer. It is sized once, so no reallocation leaves an unwiped
    // copy of the password behind on the heap, and it is wiped on every path.
    SecretBuffer secret(password);
    if (!secret.ok()) {
        return false;
    }
    // Copied because the API takes a non-const pointer to the salt.
    std::array<UCHAR, 16> salt = parameters.salt;
    NTSTATUS status = Cryptography()
                          .DeriveKeyPBKDF2(algorithm.get(), secret.data(), static_cast<ULONG>(password.size()),
                                           salt.data(), static_cast<ULONG>(salt.size()), parameters.iterations,
                                           digest.data(), static_cast<ULONG>(digest.size()), 0)
                          .value_or(kEntryMissing);
    return BCRYPT_SUCCESS(status);
}

}  // namespace

bool GenerateRandom(void* bytes, std::size_t size) {
    return BCRYPT_SUCCESS(Cryptography()
                              .GenRandom(nullptr, static_cast<PUCHAR>(bytes), static_cast<ULONG>(size),
                                         BCRYPT_USE_SYSTEM_PREFERRED_RNG)
                              .value_or(kEntryMissing));
}

bool HashPassword(std::string_view password, StoredPassword& stored) {
    // Built aside with the default iteration count, so a failure leaves the caller's record as it
    // was.
    StoredPassword fresh;
    if (!GenerateRandom(fresh.salt.data(), fresh.salt.size())) {
        return false;
    }
    // The same object serves as input and output: Derive reads its salt and iterations and writes
    // only the digest.
    if (!Derive(password, fresh, fresh.digest)) {
        return false;
    }
    stored = fresh;
    return true;
}

bool VerifyPassword(std::string_view password, const StoredPassword& stored) {
    // Zero means there is no digest to compare with, as ParseState leaves a drive whose block has
    // no iterations line.
    if (stored.iterations == 0) {
        return false;
    }
    std::array<std::uint8_t, 32> digest{};
    if (!Derive(password, stored, digest)) {
        return false;
    }
    // Collects the differing bits of all 32 bytes without leaving early, so the time taken does
    // not tell where the first difference is. One pair such as 0x5A and 0x5B adds bit 0 and makes
    // the result false.
    std::uint8_t difference = 0;
    for (std::size_t i = 0; i < digest.size(); ++i) {
        difference |= static_cast<std::uint8_t>(digest[i] ^ stored.digest[i]);
    }
    base::Burn(digest.data(), digest.size());
    return difference == 0;
}

}  // namespace jmsim
