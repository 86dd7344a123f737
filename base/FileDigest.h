#pragma once
// SHA-256 through the system's CNG (bcrypt.dll, bound at run time from System32), and a whole
// file read through one handle, so that what is hashed is exactly what is then written elsewhere.

#include <windows.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using Sha256Digest = std::array<std::uint8_t, 32>;

// ERROR_SUCCESS, or the error of CNG.
[[nodiscard]] DWORD HashBytes(const std::uint8_t* data, std::size_t size, Sha256Digest& digest) noexcept;

// Reads the file behind `file` (opened with read access) from its start to its end.
// ERROR_FILE_TOO_LARGE when it holds more than `maxBytes`; otherwise the read's error.
[[nodiscard]] DWORD ReadWholeFile(HANDLE file, std::size_t maxBytes, std::vector<std::uint8_t>& bytes);

// Lower-case hexadecimal, 64 characters.
[[nodiscard]] std::string DigestHex(const Sha256Digest& digest);
