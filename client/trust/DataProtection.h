#pragma once
// Sealing with the system's data protection (CryptProtectData) for the Windows account the
// process runs as: only that account, on this computer or with its own credentials, can open
// a sealed copy. crypt32 is not a KnownDLL: it is bound from System32 at run time.

#include <windows.h>

#include <cstddef>
#include <vector>

namespace trust {

// Seals `size` bytes with `entropy` as extra entropy (the same entropy is needed to open it),
// user scope, without any prompt. ERROR_SUCCESS with `sealed` filled, else the Win32 error.
[[nodiscard]] DWORD Seal(const void* data, std::size_t size, const void* entropy, std::size_t entropySize,
                         std::vector<BYTE>& sealed);

// Opens a sealed copy into `plain` (exactly `plainSize` bytes expected). Any other size, another
// account's copy, other entropy or damaged bytes fail; `plain` is then wiped. The system's own
// output buffer is wiped before it is freed.
[[nodiscard]] DWORD Unseal(const std::vector<BYTE>& sealed, const void* entropy, std::size_t entropySize, void* plain,
                           std::size_t plainSize);

}  // namespace trust
