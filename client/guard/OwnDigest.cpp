/*
 * Reads the digest embedded in this program and decides whether a buffer holds the same program,
 * by hashing it with the 32-byte slot zeroed. The slot is located by its 16-byte marker, not by
 * the executable's layout. The check edits the caller's buffer while it hashes, so the buffer must
 * not be shared with another thread during the call.
 */
#include "client/guard/OwnDigest.h"

#include <algorithm>
#include <cstring>

namespace {

struct EmbeddedDigest {
    char marker[16];
    std::uint8_t digest[32];
};

}  // namespace

// The marker is spelled only here, so it stands exactly once in the program. Volatile, so the
// compiler reads the patched bytes instead of folding the zeros it compiled in.
extern "C" __attribute__((used)) const volatile EmbeddedDigest velquoraOwnDigest = {
    {'V', 'e', 'l', 'q', 'u', 'o', 'r', 'a', 'O', 'w', 'n', 'S', 'h', 'a', '2', ':'}, {}};

Sha256Digest OwnDigest() noexcept {
    Sha256Digest digest{};
    for (std::size_t i = 0; i < digest.size(); ++i) {
        digest[i] = velquoraOwnDigest.digest[i];
    }
    return digest;
}

bool IsSelfDigestedAs(std::vector<std::uint8_t>& bytes, const Sha256Digest& expected) {
    if (std::all_of(expected.begin(), expected.end(), [](std::uint8_t byte) { return byte == 0; })) {
        return false;
    }
    std::uint8_t marker[sizeof velquoraOwnDigest.marker];
    for (std::size_t i = 0; i < sizeof marker; ++i) {
        marker[i] = static_cast<std::uint8_t>(velquoraOwnDigest.marker[i]);
    }
    const auto first = std::search(bytes.begin(), bytes.end(), std::begin(marker), std::end(marker));
    // The second search starts one byte after the first hit, so a repeated marker is seen and the
    // ambiguous file refused.
    if (first == bytes.end() ||
        std::search(first + 1, bytes.end(), std::begin(marker), std::end(marker)) != bytes.end()) {
        return false;
    }
    const std::size_t slot = static_cast<std::size_t>(first - bytes.begin()) + sizeof marker;
    // The marker was found whole, so slot is at most bytes.size() and the subtraction cannot wrap.
    // A marker at offset 100 gives slot 116 and needs at least 148 bytes.
    if (bytes.size() - slot < expected.size() || std::memcmp(&bytes[slot], expected.data(), expected.size()) != 0) {
        return false;
    }
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(slot), expected.size(), std::uint8_t{0});
    Sha256Digest actual{};
    const bool hashed = HashBytes(bytes.data(), bytes.size(), actual) == ERROR_SUCCESS;
    // Runs even when hashing failed. The comparison above proved that the slot held exactly these
    // bytes.
    std::copy(expected.begin(), expected.end(), bytes.begin() + static_cast<std::ptrdiff_t>(slot));
    return hashed && actual == expected;
}
