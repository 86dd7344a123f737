/*
 * Seals and opens bytes through two crypt32 functions that are set up on first use. Both
 * directions wrap the caller's bytes in blobs without copying them, forbid prompts, and receive
 * the result in a buffer the system allocates, which a guard object frees on every way out.
 * Sealing hands the result over in a vector; opening copies it to the caller's buffer only when
 * its length is exactly the expected one.
 */
#include "client/trust/DataProtection.h"

#include "base/SecureMemory.h"
#include "base/SystemLibrary.h"

#include <dpapi.h>

#include <cstring>

namespace trust {

namespace {

struct ProtectionCalls {
    // Must stay the first member: members are initialised in the order of declaration, and both
    // entries below take the library.
    base::SystemLibrary library{L"crypt32.dll"};
    base::SystemEntry<decltype(&::CryptProtectData)> CryptProtectData{library, "CryptProtectData"};
    base::SystemEntry<decltype(&::CryptUnprotectData)> CryptUnprotectData{library, "CryptUnprotectData"};
};

const ProtectionCalls& Calls() {
    static const ProtectionCalls calls;
    return calls;
}

// The system's output buffer, freed with LocalFree; wiped first when it held plain text.
class SystemBlob {
public:
    explicit SystemBlob(bool secret) noexcept : secret_(secret) {}
    ~SystemBlob() {
        if (blob.pbData != nullptr) {
            if (secret_) {
                base::Burn(blob.pbData, blob.cbData);
            }
            ::LocalFree(blob.pbData);
        }
    }
    SystemBlob(const SystemBlob&) = delete;
    SystemBlob& operator=(const SystemBlob&) = delete;

    DATA_BLOB blob{};

private:
    bool secret_;
};

DATA_BLOB InputBlob(const void* data, std::size_t size) {
    DATA_BLOB blob{};
    blob.cbData = static_cast<DWORD>(size);
    // The blob type has no const form; both callers pass these blobs as input only.
    blob.pbData = static_cast<BYTE*>(const_cast<void*>(data));
    return blob;
}

}  // namespace

DWORD Seal(const void* data, std::size_t size, const void* entropy, std::size_t entropySize,
           std::vector<BYTE>& sealed) {
    sealed.clear();
    DATA_BLOB in = InputBlob(data, size);
    DATA_BLOB extra = InputBlob(entropy, entropySize);
    SystemBlob out(false);
    ::SetLastError(ERROR_SUCCESS);
    const auto done = Calls().CryptProtectData(&in, L"", &extra, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out.blob);
    if (!done.has_value() || *done == FALSE) {
        // The last error was cleared before the call, so zero here means that no reason was given.
        // A fixed code replaces it, or the failure would be returned as ERROR_SUCCESS.
        const DWORD error = ::GetLastError();
        return error != ERROR_SUCCESS ? error : ERROR_ENCRYPTION_FAILED;
    }
    sealed.assign(out.blob.pbData, out.blob.pbData + out.blob.cbData);
    return ERROR_SUCCESS;
}

DWORD Unseal(const std::vector<BYTE>& sealed, const void* entropy, std::size_t entropySize, void* plain,
             std::size_t plainSize) {
    // Wiped before anything can fail, so that no early return leaves old contents in the caller's
    // buffer.
    base::Burn(plain, plainSize);
    DATA_BLOB in = InputBlob(sealed.data(), sealed.size());
    DATA_BLOB extra = InputBlob(entropy, entropySize);
    SystemBlob out(true);
    ::SetLastError(ERROR_SUCCESS);
    const auto done =
        Calls().CryptUnprotectData(&in, nullptr, &extra, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out.blob);
    if (!done.has_value() || *done == FALSE) {
        const DWORD error = ::GetLastError();
        return error != ERROR_SUCCESS ? error : ERROR_DECRYPTION_FAILED;
    }
    // Checked before the copy, which would read past the end of a shorter result.
    if (out.blob.cbData != plainSize) {
        return ERROR_INVALID_DATA;
    }
    std::memcpy(plain, out.blob.pbData, plainSize);
    return ERROR_SUCCESS;
}

}  // namespace trust
