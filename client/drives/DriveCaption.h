#pragma once
// How a page names the drive it is about, so that a person can match it with Explorer and with a
// line of "vqssd status": the product name with the drive's data letter, and its identity key
// where the letter alone does not tell (a locked drive, one about to be erased).

#include <string>
#include <string_view>

// "VELQUORA SSD (E:)"; the name alone without a letter.
[[nodiscard]] std::wstring NameWithLetter(std::wstring_view name, std::string_view letters);

// "VELQUORA SSD (E:) · VQ0123456789"; without a letter "VELQUORA SSD · VQ0123456789".
[[nodiscard]] std::wstring NameLetterAndKey(std::wstring_view name, std::string_view letters, std::string_view key);
