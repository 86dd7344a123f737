#pragma once
// Password texts between the window's fields and the drive: which characters a new password may
// hold, and the conversion into the narrow field that reaches the drive.

#include "client/operations/SecretText.h"
#include "common/PasswordField.h"

#include <windows.h>

// Characters a password field keeps: the digits, the letters A-Z and a-z, and everything from
// U+0100 upward. Blanks, punctuation, control characters and U+0080..U+00FF are cut.
inline constexpr unsigned kPasswordMaxCharacters = 12;
[[nodiscard]] constexpr bool IsAllowedPasswordCharacter(wchar_t character) noexcept {
    return (character >= L'0' && character <= L'9') || (character >= L'A' && character <= L'Z') ||
           (character >= L'a' && character <= L'z') || character >= 0x0100;
}

// Cuts every character that is not allowed, in place; true when anything was cut.
bool FilterPasswordText(SecretText& text) noexcept;

enum class PasswordRule {
    Exact,    // a new password: refused unless the code page holds every character as typed
    AsTyped,  // a password the drive may already hold: converted as the system converts it
};

enum class PasswordConversion {
    Converted,
    Unrepresentable,  // Exact only: the code page has no exact form of some character
    TooLong,          // more than 31 bytes in the code page
    NotAllowed,       // a new password longer than the field or with a character it cuts
};

// Converts `text` into `field` in `codePage` (the system's ANSI code page in the program).
// Anything but Converted leaves the field empty.
[[nodiscard]] PasswordConversion ConvertPassword(const SecretText& text, UINT codePage, PasswordRule rule,
                                                 PasswordField& field) noexcept;

// A new password, whichever front end it was typed into: what the window's field would keep
// (at most kPasswordMaxCharacters allowed characters, nothing cut), converted exactly.
[[nodiscard]] PasswordConversion ConvertNewPassword(const SecretText& text, UINT codePage,
                                                    PasswordField& field) noexcept;
