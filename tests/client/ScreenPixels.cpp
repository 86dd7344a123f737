#include "ScreenPixels.h"

#include <cstdint>

int DarkMarksDrawn(HWND window) {
    RECT rect{};
    ::GetWindowRect(window, &rect);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0) {
        return 0;
    }
    // One copy of the screen area (the window may belong to another process), read as 32-bit pixels.
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    int marks = -1;
    if (memory != nullptr && bitmap != nullptr) {
        HGDIOBJ previous = ::SelectObject(memory, bitmap);
        ::BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
        ::SelectObject(memory, previous);
        ::GdiFlush();
        const auto* pixels = static_cast<const std::uint32_t*>(bits);
        marks = 0;
        int run = 0;
        for (int x = 0; x <= width; ++x) {
            bool dark = false;
            for (int y = 0; x < width && y < height && !dark; ++y) {
                std::uint32_t pixel = pixels[y * width + x];
                dark = ((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF) < 3 * 0x60;
            }
            if (dark) {
                ++run;
            } else {
                marks += run >= 3 ? 1 : 0;
                run = 0;
            }
        }
    }
    if (bitmap != nullptr) ::DeleteObject(bitmap);
    if (memory != nullptr) ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    return marks;
}
