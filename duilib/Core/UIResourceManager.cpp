/*
 * Keeps the process-wide tables of fonts, images, colours and default attributes that a resource
 * file fills and paint code queries. LoadResource reads the XML tree in two passes and hands each
 * usable entry to the matching Add method. Loading adds to what is there and replaces entries with
 * the same key; only Clear empties the tables. Parsing a colour name comes back here through
 * render::ParseColor, which asks GetColor.
 */
#include "duilib/Core/UIResourceManager.h"

#include "duilib/Core/UIRender.h"
#include "duilib/Core/UIXml.h"

namespace DuiLib {

// Created on the first call; the language lets only one thread construct it. Later access to the
// tables has no lock.
CResourceManager& CResourceManager::GetInstance() {
    static CResourceManager instance;
    return instance;
}

bool CResourceManager::LoadResource(LPCWSTR xmlFile, LPCWSTR /*type*/) {
    if (xmlFile == nullptr || *xmlFile == L'\0') {
        return false;
    }
    std::wstring path = xmlFile;
    // A path with a colon or two leading backslashes is taken as complete. Others get the resource
    // path put in front: "res.xml" does, "C:\skin\res.xml" does not.
    if (path.find(L':') == std::wstring::npos && path.rfind(L"\\\\", 0) != 0) {
        path = CPaintManagerUI::GetResourcePath().str() + path;
    }
    XmlElement root;
    std::wstring error;
    if (!LoadXmlFile(path.c_str(), root, error)) {
        ::OutputDebugStringW((L"DuiLib: " + error + L"\n").c_str());
        return false;
    }
    // Colours first, so fonts, images and defaults of the same file may name them.
    for (const XmlElement& element : root.children) {
        if (element.name == L"Color") {
            const wchar_t* name = element.Attribute(L"name");
            DWORD argb = 0;
            // A value may name a colour from an earlier element, as that one is already in the
            // table. An entry whose value cannot be resolved is skipped without failing the load.
            if (name != nullptr && render::ParseColor(element.Attribute(L"value"), argb)) {
                AddColor(name, argb);
            }
        }
    }
    for (const XmlElement& element : root.children) {
        if (element.name == L"Font") {
            TFontInfo info;
            info.name = element.Attribute(L"name");
            info.size = render::ParseInt(element.Attribute(L"size"));
            info.bold = render::ParseBool(element.Attribute(L"bold"));
            info.italic = render::ParseBool(element.Attribute(L"italic"));
            info.underline = render::ParseBool(element.Attribute(L"underline"));
            // Missing attributes arrive as null, which the parsers turn into 0 or false: a font
            // without an id is stored as 0.
            AddFont(render::ParseInt(element.Attribute(L"id")), info, render::ParseBool(element.Attribute(L"default")));
        } else if (element.name == L"Image") {
            // "id" wins when both attributes exist; "name" is only the substitute.
            const wchar_t* id = element.Attribute(L"id");
            if (id == nullptr) {
                id = element.Attribute(L"name");
            }
            const wchar_t* file = element.Attribute(L"file");
            if (id != nullptr && file != nullptr) {
                AddImage(id, file);
            }
        } else if (element.name == L"Default") {
            const wchar_t* name = element.Attribute(L"name");
            const wchar_t* value = element.Attribute(L"value");
            if (name != nullptr && value != nullptr) {
                AddDefaultAttributeList(name, value);
            }
        }
    }
    return true;
}

// The default font must go back to -1 with the fonts. AddFont then again takes the first font it
// gets as the default.
void CResourceManager::Clear() {
    fonts_.clear();
    defaultFontId_ = -1;
    images_.clear();
    colors_.clear();
    defaults_.clear();
}

// On a miss `info` keeps what the caller put in it, so a fallback can be set beforehand.
bool CResourceManager::GetFont(int id, TFontInfo& info) const {
    auto it = fonts_.find(id);
    if (it == fonts_.end()) {
        return false;
    }
    info = it->second;
    return true;
}

// Null is looked up as an empty id, because a std::wstring key cannot be built from a null
// pointer.
CDuiString CResourceManager::GetImagePath(LPCWSTR id) const {
    auto it = images_.find(id != nullptr ? id : L"");
    return it == images_.end() ? CDuiString() : CDuiString(it->second);
}

bool CResourceManager::GetColor(LPCWSTR name, DWORD& argb) const {
    auto it = colors_.find(name != nullptr ? name : L"");
    if (it == colors_.end()) {
        return false;
    }
    argb = it->second;
    return true;
}

CDuiString CResourceManager::GetDefaultAttributeList(LPCWSTR controlClass) const {
    auto it = defaults_.find(controlClass != nullptr ? controlClass : L"");
    return it == defaults_.end() ? CDuiString() : CDuiString(it->second);
}

void CResourceManager::AddFont(int id, const TFontInfo& info, bool isDefault) {
    fonts_[id] = info;
    // The first font becomes the default until one is marked as such; among several marked fonts
    // the last one added wins.
    if (isDefault || defaultFontId_ < 0) {
        defaultFontId_ = id;
    }
}

// These setters need non-null text, which LoadResource checks before it calls them. A repeated key
// replaces the earlier value.
void CResourceManager::AddImage(LPCWSTR id, LPCWSTR file) { images_[id] = file; }
void CResourceManager::AddColor(LPCWSTR name, DWORD argb) { colors_[name] = argb; }
void CResourceManager::AddDefaultAttributeList(LPCWSTR controlClass, LPCWSTR attributes) {
    defaults_[controlClass] = attributes;
}

}  // namespace DuiLib
