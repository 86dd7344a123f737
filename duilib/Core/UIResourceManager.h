#pragma once
// The resources shared by every skin file of the process, read from "res.xml":
// fonts, image aliases, named colours and default attributes per control class.

#include "duilib/Core/UIManager.h"
#include "duilib/Core/UIString.h"

#include <map>
#include <string>

namespace DuiLib {

class CResourceManager {
public:
    static CResourceManager& GetInstance();

    // xmlFile is relative to the resource path; type is unused (loose files).
    bool LoadResource(LPCWSTR xmlFile, LPCWSTR type = nullptr);
    void Clear();

    // Lookups used by paint managers and the builder; empty / false when unknown.
    bool GetFont(int id, TFontInfo& info) const;
    int GetDefaultFontId() const { return defaultFontId_; }
    const std::map<int, TFontInfo>& GetFonts() const { return fonts_; }
    CDuiString GetImagePath(LPCWSTR id) const;  // the file an image id stands for
    bool GetColor(LPCWSTR name, DWORD& argb) const;
    CDuiString GetDefaultAttributeList(LPCWSTR controlClass) const;

    void AddFont(int id, const TFontInfo& info, bool isDefault);
    void AddImage(LPCWSTR id, LPCWSTR file);
    void AddColor(LPCWSTR name, DWORD argb);
    void AddDefaultAttributeList(LPCWSTR controlClass, LPCWSTR attributes);

private:
    CResourceManager() = default;

    std::map<int, TFontInfo> fonts_;
    int defaultFontId_ = -1;
    std::map<std::wstring, std::wstring> images_;
    std::map<std::wstring, DWORD> colors_;
    std::map<std::wstring, std::wstring> defaults_;
};

}  // namespace DuiLib
