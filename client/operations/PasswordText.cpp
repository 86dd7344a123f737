/*
 * Cleans typed password text and converts it into the narrow field for the drive.
 * FilterPasswordText cuts characters in place, while ConvertNewPassword applies the same character
 * test but refuses the text, then passes it to ConvertPassword under the Exact rule. The
 * conversion asks the system twice, first for the size and then for the bytes.
 */
#include "client/operations/PasswordText.h"

bool FilterPasswordText(SecretText& text) noexcept {
    wchar_t* characters = text.buffer();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IsAllowedPasswordCharacter(characters[i])) {
            // kept never runs ahead of i, so no unread character is overwritten: "a-b1" becomes
            // "ab1" with kept at 3.
            characters[kept++] = characters[i];
        }
    }
    const bool cut = kept != text.size();
    // Shortening alone would leave old password characters behind the new end.
    for (std::size_t i = kept; i < text.size(); ++i) {
        characters[i] = L'\0';
    }
    text.SetLength(kept);
    return cut;
}

namespace {

// Code pages for which the system refuses the best-fit and default-character arguments; they
// hold every character anyway.
bool TakesNoDefaultCharacter(UINT codePage) noexcept {
    return codePage == CP_UTF8 || codePage == CP_UTF7 || codePage == 54936 || codePage == 50220 ||
           codePage == 50221 || codePage == 50222 || codePage == 50225 || codePage == 50227 ||
           codePage == 50229 || codePage == 52936 || (codePage >= 57002 && codePage <= 57011) || codePage == 42;
}

}  // namespace

PasswordConversion ConvertPassword(const SecretText& text, UINT codePage, PasswordRule rule,
                                   PasswordField& field) noexcept {
    field.Clear();
    // The system call fails on a length of zero, which would be reported as Unrepresentable.
    if (text.empty()) {
        return PasswordConversion::Converted;
    }
    const bool exact = rule == PasswordRule::Exact && !TakesNoDefaultCharacter(codePage);
    DWORD flags = exact ? WC_NO_BEST_FIT_CHARS : 0;
    if (rule == PasswordRule::Exact && codePage == CP_UTF8) {
        flags = WC_ERR_INVALID_CHARS;  // a lone surrogate would become U+FFFD
    }
    BOOL usedDefault = FALSE;
    const int length = static_cast<int>(text.size());
    const int needed =
        ::WideCharToMultiByte(codePage, flags, text.c_str(), length, nullptr, 0, nullptr, exact ? &usedDefault : nullptr);
    if (needed <= 0 || (exact && usedDefault)) {
        return PasswordConversion::Unrepresentable;
    }
    // The limit counts bytes, not characters: twelve characters of three bytes each in UTF-8 need
    // 36 and are refused.
    if (static_cast<std::size_t>(needed) > PasswordField::kMaxLength) {
        return PasswordConversion::TooLong;
    }
    usedDefault = FALSE;
    // With an explicit length the call writes no terminator; the field relies on the Clear above
    // for it.
    const int written = ::WideCharToMultiByte(codePage, flags, text.c_str(), length, field.bytes,
                                              static_cast<int>(PasswordField::kMaxLength), nullptr,
                                              exact ? &usedDefault : nullptr);
    if (written != needed || (exact && usedDefault)) {
        field.Clear();
        return PasswordConversion::Unrepresentable;
    }
    return PasswordConversion::Converted;
}

PasswordConversion ConvertNewPassword(const SecretText& text, UINT codePage, PasswordField& field) noexcept {
    field.Clear();
    // Counts UTF-16 units, so a surrogate pair uses up two of the twelve.
    if (text.size() > kPasswordMaxCharacters) {
        return PasswordConversion::NotAllowed;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!IsAllowedPasswordCharacter(text.c_str()[i])) {
            return PasswordConversion::NotAllowed;
        }
    }
    return ConvertPassword(text, codePage, PasswordRule::Exact, field);
}
