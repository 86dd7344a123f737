/*
 * Captures a window's rectangle from the screen and counts its dark marks in one left-to-right
 * pass over the columns.
 */
#include "ScreenPixels.h"

#include "ScreenCapture.h"

#include <cstdint>

int DarkMarksDrawn(HWND window) {
    RECT rect{};
    ::GetWindowRect(window, &rect);
    if (rect.right <= rect.left || rect.bottom <= rect.top) {
        return 0;
    }
    // The screen area (the window may belong to another process).
    const testsupport::ScreenImage image = testsupport::CaptureScreen(rect);
    // No pixels gives -1, so callers can tell it from 0 marks.
    if (image.pixels.empty()) {
        return -1;
    }
    const int width = image.width();
    const int height = image.height();
    int marks = 0;
    int run = 0;
    // The extra step at x == width is never dark, so it closes a run touching the right edge.
    for (int x = 0; x <= width; ++x) {
        bool dark = false;
        for (int y = 0; x < width && y < height && !dark; ++y) {
            const std::uint32_t pixel = image.pixels[static_cast<std::size_t>(y) * width + x];
            // The channel sum must be under 288: grey 95 (285) is dark, grey 96 is not.
            dark = ((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF) < 3 * 0x60;
        }
        if (dark) {
            ++run;
        } else {
            marks += run >= 3 ? 1 : 0;
            run = 0;
        }
    }
    return marks;
}
