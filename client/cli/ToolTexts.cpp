/*
 * Fetches a text by key and fills its first "%s"; a text without one comes back unchanged.
 */
#include "client/cli/ToolTexts.h"

#include "client/text/LanguageFile.h"

std::wstring ToolText(const wchar_t* key, std::wstring_view value) {
    std::wstring text = GetLangText(key);
    const std::size_t place = text.find(L"%s");
    if (place != std::wstring::npos) {
        text.replace(place, 2, value);
    }
    return text;
}
