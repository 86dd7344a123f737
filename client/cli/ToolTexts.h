#pragma once
// The tool's texts: from the client's language files (client/text), chosen as the client
// chooses, with one value put in place of "%s".

#include <string>
#include <string_view>

// The language file's text for `key`, with `value` in place of its first "%s".
[[nodiscard]] std::wstring ToolText(const wchar_t* key, std::wstring_view value = {});
