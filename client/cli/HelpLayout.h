#pragma once
// The help's layout: a syntax, and its description beside it in a column, wrapped so that no line
// is wider than a console of 80 columns. A character of East Asian width takes two columns, and a
// line of such text may break between any two of them.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::size_t kHelpWidth = 80;
inline constexpr std::size_t kHelpColumn = 32;  // where descriptions start

// How many columns the text takes in a console.
[[nodiscard]] std::size_t ConsoleColumns(std::wstring_view text) noexcept;

// "  syntax" with `text` from column kHelpColumn (on the next line when the syntax is too wide),
// its further lines indented as far.
[[nodiscard]] std::vector<std::wstring> HelpEntryLines(std::wstring_view syntax, std::wstring_view text);

// `text` wrapped within kHelpWidth, every line indented by `indent` blanks.
[[nodiscard]] std::vector<std::wstring> WrapHelpText(std::wstring_view text, std::size_t indent);
