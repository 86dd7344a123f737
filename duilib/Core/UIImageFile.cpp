#include "duilib/Core/UIImageFile.h"

#include "base/ComPtr.h"
#include "base/SystemLibrary.h"
#include "base/Win32Handles.h"
#include "duilib/Core/UIDib.h"
#include "duilib/Core/UIFileBytes.h"
#include "duilib/Core/UIPngFile.h"

#include <wincodec.h>

#include <cstring>
#include <utility>
#include <vector>

namespace DuiLib {

namespace {

// The decoders of windowscodecs itself, chosen by the file's signature and created through the
// library's own class object: no codec is looked up in the registry, so no other decoder ever
// reads a file in this (elevated) process.
constexpr GUID kPngDecoder = {0x389ea17b, 0x5078, 0x4cde, {0xb6, 0xef, 0x25, 0xc1, 0x51, 0x75, 0xc7, 0x51}};
constexpr GUID kBmpDecoder = {0x6b462062, 0x7cbf, 0x400d, {0x9f, 0xdb, 0x81, 0x3d, 0xd1, 0x0f, 0x27, 0x78}};
constexpr GUID kJpegDecoder = {0x9456a480, 0xe88b, 0x43ea, {0x9e, 0x73, 0x0b, 0x2d, 0x9b, 0x71, 0xb1, 0xca}};
constexpr GUID kImagingFactory = {0xcacaf262, 0x9370, 0x4615, {0xa1, 0x3b, 0x9f, 0x55, 0x39, 0xda, 0x4c, 0x0a}};
constexpr GUID kPixelFormat32bppPBGRA = {0x6fddc324, 0x4e03, 0x4bfe, {0xb1, 0x85, 0x3d, 0x77, 0x76, 0x8d, 0xc9, 0x10}};

using GetClassObjectFunction = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);

// windowscodecs is not a KnownDLL: bound from System32 at run time, never imported, and only
// when the first image that is no 8-bit PNG is drawn.
const base::SystemEntry<GetClassObjectFunction>& CodecClassObject() {
    static const base::SystemLibrary library(L"windowscodecs.dll");
    static const base::SystemEntry<GetClassObjectFunction> entry(library, "DllGetClassObject");
    return entry;
}

template <typename Interface>
bool CreateFromCodecs(const GUID& classId, base::ComPtr<Interface>& object) {
    base::ComPtr<IClassFactory> factory;
    auto got = CodecClassObject()(classId, __uuidof(IClassFactory), reinterpret_cast<void**>(factory.put()));
    if (!got || FAILED(*got) || !factory) {
        return false;
    }
    return SUCCEEDED(factory->CreateInstance(nullptr, __uuidof(Interface), reinterpret_cast<void**>(object.put()))) &&
           object;
}

const GUID* DecoderForSignature(const BYTE* head, DWORD length) {
    static constexpr BYTE kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (length >= sizeof kPng && std::memcmp(head, kPng, sizeof kPng) == 0) {
        return &kPngDecoder;
    }
    if (length >= 2 && head[0] == 'B' && head[1] == 'M') {
        return &kBmpDecoder;
    }
    if (length >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) {
        return &kJpegDecoder;
    }
    return nullptr;
}

// Skin images are small; a larger file is no skin image.
constexpr LONGLONG kLargestFile = 32 * 1024 * 1024;

bool DecodeWithSystemCodecs(std::vector<BYTE>& bytes, DecodedImage& image) {
    const GUID* decoderId = DecoderForSignature(bytes.data(), static_cast<DWORD>(bytes.size()));
    base::ComPtr<IWICImagingFactory> factory;
    base::ComPtr<IWICStream> stream;
    if (decoderId == nullptr || !CreateFromCodecs(kImagingFactory, factory) ||
        FAILED(factory->CreateStream(stream.put())) || !stream ||
        FAILED(stream->InitializeFromMemory(bytes.data(), static_cast<DWORD>(bytes.size())))) {
        return false;
    }
    base::ComPtr<IWICBitmapDecoder> decoder;
    base::ComPtr<IWICBitmapFrameDecode> frame;
    base::ComPtr<IWICFormatConverter> converter;
    if (!CreateFromCodecs(*decoderId, decoder) || FAILED(decoder->Initialize(stream.get(), WICDecodeMetadataCacheOnDemand)) ||
        FAILED(decoder->GetFrame(0, frame.put())) || !frame || FAILED(factory->CreateFormatConverter(converter.put())) ||
        !converter ||
        FAILED(converter->Initialize(frame.get(), kPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                     WICBitmapPaletteTypeCustom))) {
        return false;
    }
    UINT width = 0;
    UINT height = 0;
    if (FAILED(converter->GetSize(&width, &height)) || width == 0 || height == 0 || width > 0x4000 || height > 0x4000) {
        return false;
    }
    void* bits = nullptr;
    base::UniqueBitmap bitmap(CreateDib32(nullptr, static_cast<int>(width), static_cast<int>(height), &bits));
    if (!bitmap || bits == nullptr) {
        return false;
    }
    const UINT stride = width * 4;
    if (FAILED(converter->CopyPixels(nullptr, stride, stride * height, static_cast<BYTE*>(bits)))) {
        return false;
    }
    image.bitmap = std::move(bitmap);
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    return true;
}

}  // namespace

bool DecodeImageFile(LPCWSTR path, DecodedImage& image) {
    std::vector<BYTE> bytes;
    if (!ReadWholeFile(path, kLargestFile, bytes)) {
        return false;
    }
    // The skin's own images take the compiled-in decoder; the system's decoders are loaded only
    // for the other formats.
    if (IsEightBitPng(bytes.data(), bytes.size())) {
        return DecodePng(bytes.data(), bytes.size(), image);
    }
    return DecodeWithSystemCodecs(bytes, image);
}

}  // namespace DuiLib
