#pragma once
// Texts between the wide form of the Windows functions and the narrow form of the tests' output,
// files and ANSI functions: by default in the run's ANSI code page, as the ANSI functions do.

#include <windows.h>

#include <string>

namespace testsupport {

[[nodiscard]] inline std::string Narrow(const std::wstring& text, UINT codePage = CP_ACP, DWORD flags = 0) {
    const int length = ::WideCharToMultiByte(codePage, flags, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                             nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    if (length > 0) {
        ::WideCharToMultiByte(codePage, flags, text.data(), static_cast<int>(text.size()), narrow.data(), length,
                              nullptr, nullptr);
    }
    return narrow;
}

[[nodiscard]] inline std::wstring Wide(const std::string& text, UINT codePage = CP_ACP) {
    const int length = ::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0) {
        ::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    }
    return wide;
}

}  // namespace testsupport
