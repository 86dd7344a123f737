#pragma once
// Bytes written out as upper-case hexadecimal: text a device or a person supplied becomes a plain
// name (of a registry value, of a kernel object) whatever characters it held.

#include <string>
#include <string_view>

namespace base {

// Appends two digits per byte to `text`.
inline void AppendHex(std::wstring& text, std::string_view bytes) {
    constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
    for (const char character : bytes) {
        const auto byte = static_cast<unsigned char>(character);
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
}

}  // namespace base
