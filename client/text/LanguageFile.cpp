#include "client/text/LanguageFile.h"

#include "client/text/UiLanguage.h"

#include <windows.h>

std::wstring languageFile;

void SelectLanguageFile() {
    languageFile = LanguageFileName(GetUiLanguage());
}

std::wstring ExecutableFolder() {
    wchar_t path[MAX_PATH] = {};
    DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return {};
    }
    std::wstring folder(path, length);
    std::size_t slash = folder.find_last_of(L'\\');
    folder.erase(slash == std::wstring::npos ? 0 : slash + 1);
    return folder;
}

std::wstring GetLangText(const wchar_t* key) {
    // A buffer of 256 characters: the profile reader cuts longer values to 255 and terminates.
    wchar_t value[256] = {};
    const std::wstring folder = ExecutableFolder();
    if (folder.empty()) {
        // The program's own path did not fit: no file beside it can be named, and a bare relative
        // name would make the profile reader look in the Windows folder.
        return {};
    }
    std::wstring file = folder + L"skin\\language\\" + languageFile;
    // The count of characters read is not needed: the buffer is always terminated.
    (void)::GetPrivateProfileStringW(L"Fields", key, L"", value, 256, file.c_str());
    return std::wstring(value);
}
