// Rounded fills and borders drawn on a DC that is not a window's back buffer (a bitmap of the
// caller's): the same anti-aliased shape, without any other drawing library.

#include "duilib/Core/UIDib.h"
#include "duilib/Core/UIRender.h"

#include "base/GdiHandles.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>

namespace {

using namespace DuiLib;

struct Canvas {
    base::UniqueMemoryDc dc{::CreateCompatibleDC(nullptr)};
    base::UniqueBitmap bitmap;
    std::uint32_t* pixels = nullptr;
    int width = 0;

    Canvas(int w, int h, std::uint32_t fill) : width(w) {
        void* bits = nullptr;
        bitmap.reset(DuiLib::CreateDib32(nullptr, w, h, &bits));
        pixels = static_cast<std::uint32_t*>(bits);
        for (int i = 0; pixels != nullptr && i < w * h; ++i) pixels[i] = fill;
        ::SelectObject(dc.get(), bitmap.get());
    }
    std::uint32_t At(int x, int y) {
        ::GdiFlush();
        return pixels[y * width + x] & 0xFFFFFF;
    }
};

TEST(RenderTest, RoundedFillOnAPlainBitmapKeepsItsCornersAndFillsItsMiddle) {
    Canvas canvas(40, 30, 0xFFFFFF);
    ASSERT_NE(canvas.pixels, nullptr);
    render::FillRect(canvas.dc.get(), RECT{5, 5, 35, 25}, 0xFF2563EB, 8);
    EXPECT_EQ(canvas.At(20, 15), 0x2563EBu);  // the middle
    EXPECT_EQ(canvas.At(5, 5), 0xFFFFFFu);    // the rounded-off corner
    EXPECT_EQ(canvas.At(2, 15), 0xFFFFFFu);   // outside
    // The arc's edge is blended: neither the background nor the fill.
    bool blended = false;
    for (int x = 5; x < 13 && !blended; ++x) {
        const std::uint32_t pixel = canvas.At(x, 7);
        blended = pixel != 0xFFFFFFu && pixel != 0x2563EBu;
    }
    EXPECT_TRUE(blended);
}

TEST(RenderTest, RoundedBorderOnAPlainBitmapLeavesItsInsideAlone) {
    Canvas canvas(40, 30, 0xFFFFFF);
    ASSERT_NE(canvas.pixels, nullptr);
    render::DrawBorder(canvas.dc.get(), RECT{5, 5, 35, 25}, 0xFF000000, 2, 6);
    EXPECT_EQ(canvas.At(20, 5), 0x000000u);   // the top edge
    EXPECT_EQ(canvas.At(20, 15), 0xFFFFFFu);  // inside
    EXPECT_EQ(canvas.At(5, 5), 0xFFFFFFu);    // the rounded-off corner
}

}  // namespace
