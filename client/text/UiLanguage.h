#pragma once
// The client's language, chosen from the user-interface language of the thread.

#include <windows.h>

enum class UiLanguage : int {
    English = 1,
    Chinese = 2,
    Japanese = 4,
    German = 5,
    French = 6,
    Spanish = 10,
    Italian = 11,
};

// Maps a Windows language id; every id that is not listed gives English.
[[nodiscard]] UiLanguage UiLanguageFromLanguageId(LANGID languageId) noexcept;

// Reads the calling thread's user-interface language anew on every call.
[[nodiscard]] UiLanguage GetUiLanguage() noexcept;

// "English.ini", "Chinese.ini", ... for a language; English's file for any other value.
[[nodiscard]] const wchar_t* LanguageFileName(UiLanguage language) noexcept;
