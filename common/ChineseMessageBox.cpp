/*
 * Converts code page 936 bytes to wide text and shows them in an ownerless message box.
 */
#include "common/ChineseMessageBox.h"

namespace {
constexpr UINT kChineseCodePage = 936;
}  // namespace

std::wstring WideFromChinese(const char* text) {
    if (text == nullptr || *text == '\0') {
        return {};
    }
    // Length -1 counts the terminating null too: two ASCII letters give 3, and the last resize
    // leaves 2. Invalid bytes give 0.
    const int length = ::MultiByteToWideChar(kChineseCodePage, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
    if (length <= 0) {
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(kChineseCodePage, MB_ERR_INVALID_CHARS, text, -1, wide.data(), length);
    wide.resize(static_cast<std::size_t>(length - 1));
    return wide;
}

int ShowChineseMessageBox(const char* text, const char* caption, UINT style) {
    const std::wstring wideText = WideFromChinese(text);
    const std::wstring wideCaption = WideFromChinese(caption);
    // An empty result means failure only when the source had bytes; a null or empty source is
    // legitimately empty.
    if ((wideText.empty() && text != nullptr && *text != '\0') ||
        (wideCaption.empty() && caption != nullptr && *caption != '\0')) {
        // Not text of that code page (or no such code page here): the bytes as they are.
        return ::MessageBoxA(nullptr, text, caption, style);
    }
    return ::MessageBoxW(nullptr, wideText.c_str(), caption != nullptr ? wideCaption.c_str() : nullptr, style);
}
