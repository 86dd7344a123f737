/*
 * These scoped fixtures change something outside themselves in the constructor, a file on disk or
 * the global languageFile, and undo it in the destructor, so the change lasts as long as the
 * object.
 */
#include "TestFiles.h"

#include "base/Win32Handles.h"
#include "client/text/LanguageFile.h"

#include <windows.h>

TemporaryLanguageFile::TemporaryLanguageFile(const std::wstring& name, const std::wstring& content)
    : path_(ExecutableFolder() + L"skin\\language\\" + name) {
    base::UniqueFileHandle file(::CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        return;
    }
    // The mark counts towards the size: "ab" becomes three UTF-16 units, 6 bytes.
    std::wstring bytes = L"\xFEFF" + content;
    DWORD size = static_cast<DWORD>(bytes.size() * sizeof(wchar_t));
    DWORD written = 0;
    written_ = ::WriteFile(file.get(), bytes.data(), size, &written, nullptr) && written == size;
}

TemporaryLanguageFile::~TemporaryLanguageFile() {
    ::DeleteFileW(path_.c_str());
}

LanguageFileScope::LanguageFileScope(const std::wstring& name) : previous_(languageFile) {
    languageFile = name;
}

LanguageFileScope::~LanguageFileScope() {
    languageFile = previous_;
}

std::wstring EnvironmentValue(const wchar_t* name) {
    wchar_t value[512] = {};
    DWORD length = ::GetEnvironmentVariableW(name, value, 512);
    // A value that doesn't fit returns the size it needs, above 511, and reads as empty, like an
    // unset one.
    return length > 0 && length < 512 ? std::wstring(value, length) : std::wstring();
}
