#pragma once
// Language-file fixtures and environment reading shared by the client tests.

#include <string>

// A language file written into the executable's "skin\language\" folder for one test and
// deleted afterwards. `content` is the file's text without the byte-order mark.
class TemporaryLanguageFile {
public:
    TemporaryLanguageFile(const std::wstring& name, const std::wstring& content);
    ~TemporaryLanguageFile();
    TemporaryLanguageFile(const TemporaryLanguageFile&) = delete;
    TemporaryLanguageFile& operator=(const TemporaryLanguageFile&) = delete;

    [[nodiscard]] bool written() const noexcept { return written_; }

private:
    std::wstring path_;
    bool written_ = false;
};

// Sets the process-wide language file for one scope and restores the previous one.
class LanguageFileScope {
public:
    explicit LanguageFileScope(const std::wstring& name);
    ~LanguageFileScope();
    LanguageFileScope(const LanguageFileScope&) = delete;
    LanguageFileScope& operator=(const LanguageFileScope&) = delete;

private:
    std::wstring previous_;
};

// An environment variable's value, empty when it is not set.
[[nodiscard]] std::wstring EnvironmentValue(const wchar_t* name);
