#include "ScreenPixels.h"

int DarkMarksDrawn(HWND window) {
    RECT rect{};
    ::GetWindowRect(window, &rect);
    // The screen, not the window's own DC: the window may belong to another process.
    HDC screen = ::GetDC(nullptr);
    if (screen == nullptr) {
        return -1;
    }
    int marks = 0;
    int width = 0;
    for (int x = rect.left; x <= rect.right; ++x) {
        bool dark = false;
        for (int y = rect.top; x < rect.right && y < rect.bottom && !dark; ++y) {
            COLORREF pixel = ::GetPixel(screen, x, y);
            dark = GetRValue(pixel) + GetGValue(pixel) + GetBValue(pixel) < 3 * 0x60;
        }
        if (dark) {
            ++width;
        } else {
            marks += width >= 3 ? 1 : 0;
            width = 0;
        }
    }
    ::ReleaseDC(nullptr, screen);
    return marks;
}
