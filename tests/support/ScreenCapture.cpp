/*
 * Copies a rectangle of the screen into 32-bit pixels through a bitmap in memory. An empty area or
 * a failed step returns the image with its area set and no pixels.
 */
#include "ScreenCapture.h"

#include "base/GdiHandles.h"

namespace testsupport {

ScreenImage CaptureScreen(const RECT& area) {
    ScreenImage image;
    image.area = area;
    if (image.width() <= 0 || image.height() <= 0) {
        return image;
    }
    base::WindowDc screen(nullptr);
    if (!screen) {
        return image;
    }
    base::UniqueMemoryDc memory(::CreateCompatibleDC(screen.get()));
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = image.width();
    info.bmiHeader.biHeight = -image.height();  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    base::UniqueBitmap bitmap(::CreateDIBSection(screen.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!memory || !bitmap) {
        return image;
    }
    {
        base::SelectedObject selected(memory.get(), bitmap.get());
        if (!::BitBlt(memory.get(), 0, 0, image.width(), image.height(), screen.get(), area.left, area.top, SRCCOPY)) {
            return image;
        }
    }
    ::GdiFlush();
    // GDI may batch its drawing, so the bits are read only after the flush. Rows of 32-bit pixels
    // have no padding: 3 by 2 is 6 values in a row.
    const auto* from = static_cast<const std::uint32_t*>(bits);
    image.pixels.assign(from, from + static_cast<std::size_t>(image.width()) * image.height());
    return image;
}

}  // namespace testsupport
