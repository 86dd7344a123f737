/*
 * Captures the part of the screen holding the client's window and its dialogs, and writes each
 * picture as a PNG. The constructor clears and recreates the folder. Take then waits for the
 * client to answer, gets the rectangle from ShotArea, captures it and passes the pixels to
 * WritePng. WritePng works through COM, so the calling thread must have COM initialised before it
 * takes a picture.
 */
#include "ScreenSeries.h"

#include "ScreenCapture.h"
#include "TestFolders.h"
#include "base/ComPtr.h"

#include <windows.h>
#include <wincodec.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

struct Bounds {
    RECT area{};
    bool any = false;
};

// The client's window and the dialogs shown with it (message boxes, the shell's copy window).
BOOL CALLBACK AddShownWindow(HWND window, LPARAM parameter) {
    auto* bounds = reinterpret_cast<Bounds*>(parameter);
    wchar_t className[64] = {};
    ::GetClassNameW(window, className, 64);
    const std::wstring name = className;
    // "#32770" is the system's dialog class, so a visible dialog of any process widens the
    // picture.
    if (!::IsWindowVisible(window) || (name != L"VelquoraSSD" && name != L"#32770")) {
        return TRUE;
    }
    RECT place{};
    ::GetWindowRect(window, &place);
    if (!bounds->any) {
        bounds->area = place;
        bounds->any = true;
    } else {
        ::UnionRect(&bounds->area, &bounds->area, &place);
    }
    return TRUE;
}

RECT ShotArea() {
    Bounds bounds;
    ::EnumWindows(&AddShownWindow, reinterpret_cast<LPARAM>(&bounds));
    RECT screen{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    if (!bounds.any) {
        return screen;  // nothing of the suite is shown: the whole screen says so
    }
    // The margin can push the box past the screen, so it is cut back: a left edge at 3 becomes -5,
    // then 0.
    RECT area{};
    ::InflateRect(&bounds.area, 8, 8);
    ::IntersectRect(&area, &bounds.area, &screen);
    return area;
}

bool WritePng(const std::wstring& path, const testsupport::ScreenImage& image) {
    const UINT width = static_cast<UINT>(image.width());
    const UINT height = static_cast<UINT>(image.height());
    // The screen has no transparency: every pixel opaque.
    std::vector<std::uint32_t> pixels(image.pixels);
    for (std::uint32_t& pixel : pixels) {
        pixel |= 0xFF000000u;
    }
    base::ComPtr<IWICImagingFactory> factory;
    if (FAILED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                  reinterpret_cast<void**>(factory.put())))) {
        return false;
    }
    base::ComPtr<IWICStream> stream;
    base::ComPtr<IWICBitmapEncoder> encoder;
    base::ComPtr<IWICBitmapFrameEncode> frame;
    // SetPixelFormat may put another format here if the encoder cannot take this one; the
    // comparison below then stops before the pixels are written in the wrong layout.
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
    // The chain stops at the first failure, and its order matters: the stream is opened before the
    // encoder uses it, and the frame is committed before the encoder. Rows are packed, so a 100 by
    // 50 image has a stride of 400 bytes and a buffer of 20000.
    return SUCCEEDED(factory->CreateStream(stream.put())) &&
           SUCCEEDED(stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE)) &&
           SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.put())) &&
           SUCCEEDED(encoder->Initialize(stream.get(), WICBitmapEncoderNoCache)) &&
           SUCCEEDED(encoder->CreateNewFrame(frame.put(), nullptr)) && SUCCEEDED(frame->Initialize(nullptr)) &&
           SUCCEEDED(frame->SetSize(width, height)) && SUCCEEDED(frame->SetPixelFormat(&format)) &&
           IsEqualGUID(format, GUID_WICPixelFormat32bppBGRA) &&
           SUCCEEDED(frame->WritePixels(height, width * 4, static_cast<UINT>(pixels.size() * 4),
                                        reinterpret_cast<BYTE*>(pixels.data()))) &&
           SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
}

void CreateFolders(const std::wstring& folder) {
    // The search starts after the root: for C:\a\b it first finds index 4 and creates C:\a, and
    // the call after the loop creates the last level. A folder that already exists just makes its
    // call fail, which is ignored.
    for (std::size_t at = folder.find(L'\\', 3); at != std::wstring::npos; at = folder.find(L'\\', at + 1)) {
        ::CreateDirectoryW(folder.substr(0, at).c_str(), nullptr);
    }
    ::CreateDirectoryW(folder.c_str(), nullptr);
}

}  // namespace

ScreenSeries::ScreenSeries(std::wstring folder) : folder_(std::move(folder)) {
    testsupport::DeleteFolderTree(folder_);
    CreateFolders(folder_);
}

bool ScreenSeries::Take(const std::wstring& step) {
    // Let the window finish painting what it just changed.
    if (HWND client = ::FindWindowW(L"VelquoraSSD", nullptr)) {
        // A client that stays busy for 5 seconds is photographed as it is.
        DWORD_PTR ignored = 0;
        ::SendMessageTimeoutW(client, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &ignored);
    }
    const testsupport::ScreenImage image = testsupport::CaptureScreen(ShotArea());
    if (image.pixels.empty()) {
        return false;
    }
    wchar_t number[8] = {};
    // The number is used up even if writing then fails, but not when the capture was empty.
    std::swprintf(number, 8, L"%02d", next_++);
    const std::wstring path = folder_ + L"\\" + number + L"-" + step + L".png";
    return WritePng(path, image);
}
