#pragma once
// The toolkit's one pixel format: a top-down 32-bit BGRA DIB section, rows from the top.

#include <windows.h>

namespace DuiLib {

// `bits` receives the first row's address; null when the bitmap could not be made.
inline HBITMAP CreateDib32(HDC dc, int width, int height, void** bits) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return ::CreateDIBSection(dc, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}

}  // namespace DuiLib
