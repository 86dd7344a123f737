#pragma once
// The client's own SHA-256, written into the built program by the build (cmake/embed-own-digest.py):
// a program cannot carry the digest of a file that contains it, so the digest is taken over the
// file with its own 32 bytes zeroed. A copy of the client is accepted only when it carries the
// same digest and hashes to it the same way, which makes it byte for byte this client.

#include "base/FileDigest.h"

#include <cstdint>
#include <vector>

// The digest this program carries; all zero in a program the build did not finish.
[[nodiscard]] Sha256Digest OwnDigest() noexcept;

// True when `bytes` (a whole file) is this client: its slot holds `expected` and the file, its
// slot zeroed, hashes to `expected`. A digest of all zero accepts nothing. `bytes` is left as it was.
[[nodiscard]] bool IsSelfDigestedAs(std::vector<std::uint8_t>& bytes, const Sha256Digest& expected);
