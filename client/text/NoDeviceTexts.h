#pragma once
// The built-in no-device title and message of each language.

#include "client/text/UiLanguage.h"

struct NoDeviceTexts {
    const wchar_t* title;
    const wchar_t* message;
};

// English's pair for any value without a pair of its own.
[[nodiscard]] NoDeviceTexts NoDeviceTextsFor(UiLanguage language) noexcept;
