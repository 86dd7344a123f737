/*
 * Converts text in both directions with two system calls each: the first measures the result, the
 * second fills a string of that size. Empty, oversized or unconvertible input gives an empty
 * string.
 */
#include "client/drives/TextConversion.h"

#include <windows.h>

#include <limits>

std::wstring ToWide(std::string_view text) {
    // The system call takes its length as an int, so a longer text could not be passed on.
    if (text.empty() || text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        return {};
    }
    int inputLength = static_cast<int>(text.size());
    // The explicit length is needed because a view need not end in a zero character.
    int length = ::MultiByteToWideChar(CP_ACP, 0, text.data(), inputLength, nullptr, 0);
    if (length <= 0) {
        return {};
    }
    std::wstring result(static_cast<std::size_t>(length), L'\0');
    int written = ::MultiByteToWideChar(CP_ACP, 0, text.data(), inputLength, result.data(), length);
    // A failed second call leaves an empty text instead of a run of zeros.
    result.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
    std::size_t zero = result.find(L'\0');
    if (zero != std::wstring::npos) {
        result.resize(zero);
    }
    return result;
}

std::string ToNarrow(std::wstring_view text) {
    if (text.empty() || text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        return {};
    }
    int inputLength = static_cast<int>(text.size());
    // One wide character can become more than one byte, so the input's length cannot size the
    // result.
    int length = ::WideCharToMultiByte(CP_ACP, 0, text.data(), inputLength, nullptr, 0, nullptr, nullptr);
    if (length <= 0) {
        return {};
    }
    std::string result(static_cast<std::size_t>(length), '\0');
    int written =
        ::WideCharToMultiByte(CP_ACP, 0, text.data(), inputLength, result.data(), length, nullptr, nullptr);
    result.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
    std::size_t zero = result.find('\0');
    if (zero != std::string::npos) {
        result.resize(zero);
    }
    return result;
}
