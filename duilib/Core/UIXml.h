#pragma once
// Reads an XML file into a small element tree through XmlLite (internal to the toolkit).

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace DuiLib {

struct XmlElement {
    std::wstring name;
    std::vector<std::pair<std::wstring, std::wstring>> attributes;
    std::vector<XmlElement> children;
    std::wstring text;  // the element's own text, its children's apart
    UINT line = 0;

    const wchar_t* Attribute(const wchar_t* key) const;  // nullptr when absent
};

// False with a readable reason in `error` when the file is missing or malformed.
[[nodiscard]] bool LoadXmlFile(LPCWSTR path, XmlElement& root, std::wstring& error);

}  // namespace DuiLib
