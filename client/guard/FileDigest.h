#pragma once
// SHA-256 of an open file, through the system's CNG (bcrypt.dll, bound at run time from System32).

#include <windows.h>

#include <array>
#include <cstdint>
#include <string>

using Sha256Digest = std::array<std::uint8_t, 32>;

// Reads the file from its start to its end through `file` (opened with read access) and hashes
// what was read. ERROR_SUCCESS, or the error of the read or of CNG.
[[nodiscard]] DWORD HashFile(HANDLE file, Sha256Digest& digest) noexcept;

// Lower-case hexadecimal, 64 characters.
[[nodiscard]] std::string DigestHex(const Sha256Digest& digest);
