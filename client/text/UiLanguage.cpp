/*
 * Turns a Windows language id into one of the client's languages, and a language into the name of
 * its text file. The thread's user-interface language is looked up in a fixed table; an id without
 * a row gives English, as does the file name for a value outside the enumeration. Nothing is
 * remembered between calls, so a caller that needs one language throughout has to keep the result.
 */
#include "client/text/UiLanguage.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace {

struct LanguageIdMapping {
    LANGID id;
    UiLanguage language;
};

// The ids are exact: neighbours such as 0x0404 (Chinese, Taiwan) or 0x280A stay English.
constexpr LanguageIdMapping kLanguageIds[] = {
    {0x0804, UiLanguage::Chinese},  {0x0C04, UiLanguage::Chinese},  {0x1004, UiLanguage::Chinese},
    {0x1404, UiLanguage::Chinese},

    {0x0411, UiLanguage::Japanese},

    {0x0407, UiLanguage::German},   {0x0475, UiLanguage::German},   {0x0807, UiLanguage::German},
    {0x0C07, UiLanguage::German},   {0x1007, UiLanguage::German},   {0x1407, UiLanguage::German},

    {0x040C, UiLanguage::French},   {0x080C, UiLanguage::French},   {0x0C0C, UiLanguage::French},
    {0x100C, UiLanguage::French},   {0x140C, UiLanguage::French},

    {0x040A, UiLanguage::Spanish},  {0x0479, UiLanguage::Spanish},  {0x080A, UiLanguage::Spanish},
    {0x0C0A, UiLanguage::Spanish},  {0x100A, UiLanguage::Spanish},  {0x140A, UiLanguage::Spanish},
    {0x180A, UiLanguage::Spanish},  {0x1C0A, UiLanguage::Spanish},  {0x200A, UiLanguage::Spanish},
    {0x240A, UiLanguage::Spanish},  {0x2C0A, UiLanguage::Spanish},  {0x300A, UiLanguage::Spanish},
    {0x340A, UiLanguage::Spanish},  {0x380A, UiLanguage::Spanish},  {0x3C0A, UiLanguage::Spanish},
    {0x400A, UiLanguage::Spanish},  {0x440A, UiLanguage::Spanish},  {0x480A, UiLanguage::Spanish},
    {0x4C0A, UiLanguage::Spanish},  {0x500A, UiLanguage::Spanish},

    {0x0410, UiLanguage::Italian},  {0x0478, UiLanguage::Italian},  {0x0810, UiLanguage::Italian},
};

}  // namespace

UiLanguage UiLanguageFromLanguageId(LANGID languageId) noexcept {
    // Compares the whole id, sublanguage included, so each regional variant needs its own row:
    // 0x0C07 gives German, while 0x0409 reaches the end and gives English.
    auto found = std::find_if(std::begin(kLanguageIds), std::end(kLanguageIds),
                              [languageId](const LanguageIdMapping& mapping) { return mapping.id == languageId; });
    return found == std::end(kLanguageIds) ? UiLanguage::English : found->language;
}

UiLanguage GetUiLanguage() noexcept {
    return UiLanguageFromLanguageId(::GetThreadUILanguage());
}

const wchar_t* LanguageFileName(UiLanguage language) noexcept {
    switch (language) {
        case UiLanguage::Chinese: return L"Chinese.ini";
        case UiLanguage::Japanese: return L"Japan.ini";
        case UiLanguage::German: return L"Deusce.ini";
        case UiLanguage::French: return L"France.ini";
        case UiLanguage::Spanish: return L"Spain.ini";
        case UiLanguage::Italian: return L"Italy.ini";
        // Shares the return below with numbers that match no case, such as 3. With no default
        // label, a compiler can still warn when a new language lacks its case.
        case UiLanguage::English: break;
    }
    return L"English.ini";
}
