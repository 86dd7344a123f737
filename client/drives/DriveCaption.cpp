/*
 * Builds the text that names a drive in two stages: the name with its first letter, then the key
 * appended to that result. A missing letter or key simply leaves its part out.
 */
#include "client/drives/DriveCaption.h"

namespace {

bool IsLetter(char character) noexcept {
    return (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z');
}

}  // namespace

std::wstring NameWithLetter(std::wstring_view name, std::string_view letters) {
    std::wstring caption(name);
    if (!letters.empty() && IsLetter(letters.front())) {
        // Clearing bit 0x20 turns 'e' (0x65) into 'E' (0x45) and leaves capitals alone. This holds
        // only for letters, which the test above ensures.
        const wchar_t letter = static_cast<wchar_t>(letters.front() & ~0x20);  // upper case
        caption += L" (";
        caption += letter;
        caption += L":)";
    }
    return caption;
}

std::wstring NameLetterAndKey(std::wstring_view name, std::string_view letters, std::string_view key) {
    std::wstring caption = NameWithLetter(name, letters);
    if (!key.empty()) {
        caption += L" \u00B7 ";
        for (const char character : key) {
            // A key is the drive's own text: only printable ASCII is shown as it is.
            caption += character >= 0x20 && character < 0x7F ? static_cast<wchar_t>(character) : L'?';
        }
    }
    return caption;
}
