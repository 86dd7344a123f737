#pragma once
// Conversions between the system's ANSI code page and wide characters.

#include <string>
#include <string_view>

// Both stop at the first zero character. Characters the code page cannot represent come out as
// the system's conversion makes them.
[[nodiscard]] std::wstring ToWide(std::string_view text);
[[nodiscard]] std::string ToNarrow(std::wstring_view text);
