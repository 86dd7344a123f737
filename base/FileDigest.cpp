/*
 * Computes SHA-256 over bytes in memory through CNG functions bound at run time, reads an open
 * file into memory up to a limit, and spells a digest as text. The steps chain through their
 * results: the vector ReadWholeFile fills can be hashed by HashBytes, whose digest DigestHex turns
 * into text. The CNG bindings are the one shared state, set up on first use and kept for the life
 * of the process.
 */
#include "base/FileDigest.h"

#include "base/SystemLibrary.h"

#include <bcrypt.h>

namespace {

// bcrypt.dll is no KnownDLL: a static import would be looked up beside the program first.
struct Cng {
    // Declared before the entries because members are initialised in declaration order and each
    // entry's constructor takes the library.
    base::SystemLibrary library{L"bcrypt.dll"};
    base::SystemEntry<decltype(&::BCryptOpenAlgorithmProvider)> openAlgorithm{library, "BCryptOpenAlgorithmProvider"};
    base::SystemEntry<decltype(&::BCryptCloseAlgorithmProvider)> closeAlgorithm{library,
                                                                                 "BCryptCloseAlgorithmProvider"};
    base::SystemEntry<decltype(&::BCryptCreateHash)> createHash{library, "BCryptCreateHash"};
    base::SystemEntry<decltype(&::BCryptHashData)> hashData{library, "BCryptHashData"};
    base::SystemEntry<decltype(&::BCryptFinishHash)> finishHash{library, "BCryptFinishHash"};
    base::SystemEntry<decltype(&::BCryptDestroyHash)> destroyHash{library, "BCryptDestroyHash"};
};

// A function-local static: the first hash loads the library, later ones reuse it, and C++ makes
// simultaneous first calls wait for one initialisation.
const Cng& TheCng() {
    static const Cng cng;
    return cng;
}

// Any nonzero status becomes the same error, so a caller learns that CNG failed but not with which
// status.
DWORD StatusError(NTSTATUS status) { return status == 0 ? ERROR_SUCCESS : ERROR_INVALID_FUNCTION; }

}  // namespace

// The digest is written by the last CNG step, so a failure before that leaves it as it was. With
// size 0 the loop is skipped and the result is the digest of empty input. A call that yields no
// value counts as status -1, hence as a failure.
DWORD HashBytes(const std::uint8_t* data, std::size_t size, Sha256Digest& digest) noexcept {
    const Cng& cng = TheCng();
    // Everything is checked before the first call, the closing functions included, so no handle is
    // opened that could not be closed again.
    if (!cng.openAlgorithm.available() || !cng.createHash.available() || !cng.hashData.available() ||
        !cng.finishHash.available() || !cng.destroyHash.available() || !cng.closeAlgorithm.available()) {
        // When the library loaded but a function is absent, loadError() is ERROR_SUCCESS;
        // returning that would report a digest that was never made.
        return cng.library.loadError() != ERROR_SUCCESS ? cng.library.loadError() : ERROR_PROC_NOT_FOUND;
    }
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    NTSTATUS status = cng.openAlgorithm(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0).value_or(-1);
    if (status != 0) {
        return StatusError(status);
    }
    BCRYPT_HASH_HANDLE hash = nullptr;
    DWORD error = StatusError(cng.createHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0).value_or(-1));
    if (error == ERROR_SUCCESS) {
        // CNG takes at most 4 GiB a call; the files hashed here are far smaller, but stay exact.
        constexpr std::size_t kChunk = 1u << 30;
        // 1.5 GiB goes in as 1 GiB at offset 0 and 0.5 GiB at offset 1 GiB; the hash object
        // carries the state between calls.
        for (std::size_t offset = 0; offset < size && error == ERROR_SUCCESS; offset += kChunk) {
            const std::size_t part = size - offset < kChunk ? size - offset : kChunk;
            error = StatusError(
                cng.hashData(hash, const_cast<PUCHAR>(data + offset), static_cast<ULONG>(part), 0).value_or(-1));
        }
        if (error == ERROR_SUCCESS) {
            error = StatusError(cng.finishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0).value_or(-1));
        }
        (void)cng.destroyHash(hash);
    }
    (void)cng.closeAlgorithm(algorithm, 0);
    return error;
}

// The bytes count only with ERROR_SUCCESS: a failed read can leave the part read so far in the
// vector.
DWORD ReadWholeFile(HANDLE file, std::size_t maxBytes, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    LARGE_INTEGER start{};
    // The file position belongs to the handle, so an earlier read through it would otherwise make
    // this one start in the middle.
    if (!::SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) {
        return ::GetLastError();
    }
    std::uint8_t buffer[64 * 1024];
    for (;;) {
        DWORD read = 0;
        if (!::ReadFile(file, buffer, sizeof buffer, &read, nullptr)) {
            return ::GetLastError();
        }
        if (read == 0) {
            return ERROR_SUCCESS;
        }
        // Tested before appending, so the vector never exceeds the limit and a file of exactly
        // maxBytes passes. With a limit of 100000, reads of 65536 and 34464 bytes fit; one byte
        // more fails.
        if (bytes.size() + read > maxBytes) {
            bytes.clear();
            return ERROR_FILE_TOO_LARGE;
        }
        bytes.insert(bytes.end(), buffer, buffer + read);
    }
}

std::string DigestHex(const Sha256Digest& digest) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t byte : digest) {
        // High half first: 0xA7 gives "a7", and 0x05 gives "05" with its zero kept.
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0F]);
    }
    return text;
}
