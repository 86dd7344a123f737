#pragma once
// The registry value name under which a drive's sealed password is kept. A drive's identity key
// is text the drive supplies: it is never used as a name directly. Its bytes are written out in
// hexadecimal, so any byte (a backslash, a zero, characters of another code page) gives a
// plain name, and two keys that differ only in letter case, which the registry's
// case-insensitive names would merge, stay apart.

#include <optional>
#include <string>
#include <string_view>

namespace trust {

// Identity keys are at most this long; a longer text is no key of ours.
inline constexpr std::size_t kMaxIdentityKeyBytes = 64;

// "drive-" and two upper-case hexadecimal digits per byte; nothing for an empty or too long key.
[[nodiscard]] std::optional<std::wstring> SealedValueName(std::string_view identityKey);
// The identity key a value of that name was stored for; nothing for any other name.
[[nodiscard]] std::optional<std::string> IdentityKeyOfValue(std::wstring_view valueName);

}  // namespace trust
