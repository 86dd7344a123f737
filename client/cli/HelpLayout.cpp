#include "client/cli/HelpLayout.h"

namespace {

bool IsWide(wchar_t character) noexcept {
    return (character >= 0x1100 && character <= 0x115F) || (character >= 0x2E80 && character <= 0xA4CF) ||
           (character >= 0xAC00 && character <= 0xD7A3) || (character >= 0xF900 && character <= 0xFAFF) ||
           (character >= 0xFE30 && character <= 0xFE4F) || (character >= 0xFF00 && character <= 0xFF60) ||
           (character >= 0xFFE0 && character <= 0xFFE6);
}

// The pieces a line may break between: a word with the blank before it, or one wide character.
std::vector<std::wstring> Pieces(std::wstring_view text) {
    std::vector<std::wstring> pieces;
    std::wstring current;
    for (wchar_t character : text) {
        if (character == L' ' || IsWide(character)) {
            if (!current.empty()) {
                pieces.push_back(current);
                current.clear();
            }
        }
        current += character;
        if (IsWide(character)) {
            pieces.push_back(current);
            current.clear();
        }
    }
    if (!current.empty()) {
        pieces.push_back(current);
    }
    return pieces;
}

std::vector<std::wstring> Wrap(std::wstring first, std::wstring_view text, std::size_t indent) {
    std::vector<std::wstring> lines;
    std::wstring line = std::move(first);
    std::size_t used = ConsoleColumns(line);
    const std::size_t start = used;
    for (std::wstring piece : Pieces(text)) {
        const std::size_t width = ConsoleColumns(piece);
        if (used + width > kHelpWidth && used > start) {
            lines.push_back(line);
            line.assign(indent, L' ');
            if (!piece.empty() && piece.front() == L' ') {
                piece.erase(0, 1);  // the blank a line broke at goes with the break
            }
            used = indent;
        }
        line += piece;
        used += ConsoleColumns(piece);
    }
    lines.push_back(line);
    return lines;
}

}  // namespace

std::size_t ConsoleColumns(std::wstring_view text) noexcept {
    std::size_t columns = 0;
    for (wchar_t character : text) {
        columns += IsWide(character) ? 2 : 1;
    }
    return columns;
}

std::vector<std::wstring> HelpEntryLines(std::wstring_view syntax, std::wstring_view text) {
    std::wstring head = L"  ";
    head += syntax;
    std::vector<std::wstring> lines;
    if (head.size() + 1 >= kHelpColumn) {
        lines.push_back(head);
        head.clear();
    }
    head.append(kHelpColumn - head.size(), L' ');
    for (std::wstring& line : Wrap(head, text, kHelpColumn)) {
        lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<std::wstring> WrapHelpText(std::wstring_view text, std::size_t indent) {
    return Wrap(std::wstring(indent, L' '), text, indent);
}
