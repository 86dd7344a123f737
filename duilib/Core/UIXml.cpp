#include "duilib/Core/UIXml.h"

#include "base/ComPtr.h"

#include "base/SystemLibrary.h"
#include "base/UniqueResource.h"
#include "duilib/Core/UIFileBytes.h"

#include <objbase.h>
#include <objidl.h>
#include <xmllite.h>

#include <cstring>
#include <vector>

namespace DuiLib {

namespace {

// IID_IXmlReader; spelled out because MinGW ships no import data for XmlLite.
constexpr GUID kIidXmlReader = {0x7279fc81, 0x709d, 0x4095, {0xb6, 0x3d, 0x69, 0xfe, 0x4b, 0x0d, 0x90, 0x30}};

using CreateXmlReaderFunction = HRESULT(WINAPI*)(REFIID, void**, IMalloc*);

// Loaded from the system folder only, once for the life of the process: a window reads several
// skin files (one per list row), and each load of the library costs about a millisecond.
const base::SystemEntry<CreateXmlReaderFunction>& CreateXmlReaderEntry() {
    // The library comes before the entry taken from it. Statics are destroyed in reverse order, so
    // the entry goes first.
    static const base::SystemLibrary library(L"xmllite.dll");
    static const base::SystemEntry<CreateXmlReaderFunction> entry(library, "CreateXmlReader");
    return entry;
}

// Skin files are small; a larger file is no skin file.
constexpr LONGLONG kLargestFile = 4 * 1024 * 1024;

inline void FreeGlobal(HGLOBAL memory) noexcept { ::GlobalFree(memory); }
using UniqueGlobal = base::UniqueResource<base::NullInvalidTraits<HGLOBAL, FreeGlobal>>;

// The whole file in COM's memory stream, so that no shell library is loaded for it.
HRESULT OpenFileStream(LPCWSTR path, IStream** stream) {
    std::vector<BYTE> bytes;
    if (!ReadWholeFile(path, kLargestFile, bytes)) {
        return HRESULT_FROM_WIN32(::GetLastError());
    }
    // CreateStreamOnHGlobal needs a movable block, hence GMEM_MOVEABLE and the lock around the
    // copy.
    UniqueGlobal memory(::GlobalAlloc(GMEM_MOVEABLE, bytes.size()));
    void* copy = memory ? ::GlobalLock(memory.get()) : nullptr;
    if (copy == nullptr) {
        return E_OUTOFMEMORY;
    }
    std::memcpy(copy, bytes.data(), bytes.size());
    ::GlobalUnlock(memory.get());
    base::ComPtr<IStream> created;
    // TRUE hands the block to the stream, but only on success. On failure `memory` still owns it
    // and frees it on return, so the release must wait until after the check.
    const HRESULT hr = ::CreateStreamOnHGlobal(memory.get(), TRUE, created.put());
    if (FAILED(hr)) {
        return hr;
    }
    (void)memory.release();  // the stream frees it
    // GlobalAlloc may round the block up, and the stream would take its length from the block.
    // Without the exact size the parser could read stray bytes after the last tag.
    ULARGE_INTEGER streamSize{};
    streamSize.QuadPart = bytes.size();
    created->SetSize(streamSize);  // the block may be larger than the file
    *stream = created.release();
    return S_OK;
}

std::wstring Describe(HRESULT hr, const wchar_t* what) {
    // The suffix is 13 characters, as in " (0x80004005)", so 64 leave ample room.
    wchar_t text[64] = {};
    ::wsprintfW(text, L" (0x%08lX)", static_cast<unsigned long>(hr));
    return std::wstring(what) + text;
}

}  // namespace

// Returns the first attribute with exactly this name, or null if there is none, which lets callers
// tell a missing attribute from an empty one. The pointer belongs to the element and lasts only as
// long as its attributes are unchanged.
const wchar_t* XmlElement::Attribute(const wchar_t* key) const {
    for (const auto& [name, value] : attributes) {
        if (name == key) {
            return value.c_str();
        }
    }
    return nullptr;
}

bool LoadXmlFile(LPCWSTR path, XmlElement& root, std::wstring& error) {
    const auto& create = CreateXmlReaderEntry();
    if (!create.available()) {
        error = L"xmllite.dll cannot be loaded, or has no CreateXmlReader";
        return false;
    }
    std::wstring reason;
    bool ok = [&]() -> bool {
        base::ComPtr<IStream> stream;
        HRESULT hr = OpenFileStream(path, stream.put());
        if (FAILED(hr)) {
            reason = Describe(hr, (std::wstring(L"cannot open ") + path).c_str());
            return false;
        }
        base::ComPtr<IXmlReader> reader;
        hr = create(kIidXmlReader, reinterpret_cast<void**>(reader.put()), nullptr).value_or(E_FAIL);
        if (FAILED(hr)) {
            reason = Describe(hr, L"CreateXmlReader failed");
            return false;
        }
        reader->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit);
        hr = reader->SetInput(stream.get());
        if (FAILED(hr)) {
            reason = Describe(hr, L"the XML reader does not accept the file");
            return false;
        }
        std::vector<XmlElement*> open;
        XmlElement document;
        open.push_back(&document);
        XmlNodeType type = XmlNodeType_None;
        while ((hr = reader->Read(&type)) == S_OK) {
            if (type == XmlNodeType_Element) {
                XmlElement element;
                const wchar_t* name = nullptr;
                reader->GetLocalName(&name, nullptr);
                element.name = name != nullptr ? name : L"";
                reader->GetLineNumber(&element.line);
                bool empty = reader->IsEmptyElement() != FALSE;
                if (reader->MoveToFirstAttribute() == S_OK) {
                    do {
                        const wchar_t* key = nullptr;
                        const wchar_t* value = nullptr;
                        reader->GetLocalName(&key, nullptr);
                        reader->GetValue(&value, nullptr);
                        element.attributes.emplace_back(key != nullptr ? key : L"", value != nullptr ? value : L"");
                    } while (reader->MoveToNextAttribute() == S_OK);
                    reader->MoveToElement();
                }
                XmlElement* parent = open.back();
                parent->children.push_back(std::move(element));
                if (!empty) {
                    open.push_back(&parent->children.back());
                }
            } else if (type == XmlNodeType_EndElement) {
                if (open.size() > 1) {
                    open.pop_back();
                }
            } else if (type == XmlNodeType_Text || type == XmlNodeType_CDATA) {
                const wchar_t* value = nullptr;
                reader->GetValue(&value, nullptr);
                open.back()->text += value != nullptr ? value : L"";
            }
        }
        if (FAILED(hr)) {
            UINT line = 0;
            reader->GetLineNumber(&line);
            reason = Describe(hr, (std::wstring(L"XML error in line ") + std::to_wstring(line)).c_str());
            return false;
        }
        if (document.children.empty()) {
            reason = L"the file has no root element";
            return false;
        }
        root = std::move(document.children.front());
        return true;
    }();
    if (!ok) {
        error = reason;
    }
    return ok;
}

}  // namespace DuiLib
