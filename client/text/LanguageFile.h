#pragma once
// The language file of the run and the lookup of its texts.

#include <string>

// File name of the chosen language file, relative to "skin\language\" beside the executable.
// Set once at start-up, before any text is read.
extern std::wstring languageFile;

// Chooses the language file from the user-interface language of the calling thread.
void SelectLanguageFile();

// The folder of the running executable, with its trailing backslash.
[[nodiscard]] std::wstring ExecutableFolder();

// The value of `key` in section "Fields" of the language file, or the empty text when the file,
// the section or the key is missing. Values longer than 255 characters are cut to 255. The file is
// read anew on every call.
[[nodiscard]] std::wstring GetLangText(const wchar_t* key);
