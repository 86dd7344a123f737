// Skin images as the toolkit decodes them: each format it reads, to premultiplied 32-bit pixels,
// and the files it must refuse. The small files beside the test skin were written with
// ImageMagick (decode_palette.png: PNG8 with a fully transparent entry; decode_16bit.png: PNG64, green
// at half alpha; decode.bmp: 24-bit; decode.jpg: grey; decode_text.png: text; decode_truncated.png:
// the first 60 bytes of decode_16bit.png).

#include "duilib/Core/UIManager.h"
#include "duilib/Core/UIPngFile.h"
#include "duilib/Core/UIRender.h"
#include "duilib/Layout/UITabLayout.h"
#include "TestWindow.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using DuiLib::CPaintManagerUI;
using DuiLib::CRenderImage;

std::wstring SkinFile(const wchar_t* name) {
    return (CPaintManagerUI::GetInstancePath() + L"duilib_test_skin\\").str() + name;
}

// The pixel at (x, y) as 0xAARRGGBB, straight from the decoded DIB.
std::uint32_t PixelAt(const CRenderImage& image, int x, int y) {
    DIBSECTION section{};
    if (::GetObjectW(image.GetBitmap(), sizeof section, &section) != sizeof section || section.dsBm.bmBits == nullptr) {
        return 0xDEADBEEF;
    }
    const auto* row = static_cast<const std::uint8_t*>(section.dsBm.bmBits) + static_cast<size_t>(y) * section.dsBm.bmWidthBytes;
    const std::uint8_t* pixel = row + static_cast<size_t>(x) * 4;
    return (std::uint32_t{pixel[3]} << 24) | (std::uint32_t{pixel[2]} << 16) | (std::uint32_t{pixel[1]} << 8) | pixel[0];
}

bool Near(std::uint32_t actual, std::uint32_t expected, int tolerance) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = static_cast<int>((actual >> shift) & 0xFF);
        const int e = static_cast<int>((expected >> shift) & 0xFF);
        if (std::abs(a - e) > tolerance) {
            return false;
        }
    }
    return true;
}

struct DecodeCase {
    const wchar_t* file;
    int width;
    int height;
    int x;
    int y;
    std::uint32_t premultiplied;  // 0xAARRGGBB
    int tolerance;
};

TEST(ImageFileTest, EachFormatDecodesToPremultipliedPixels) {
    const DecodeCase cases[] = {
        {L"decode_palette.png", 4, 2, 1, 0, 0xFF2563EB, 0},
        {L"decode_palette.png", 4, 2, 0, 0, 0xFFFF0000, 0},
        {L"decode_palette.png", 4, 2, 3, 1, 0x00000000, 0},  // the transparent entry
        {L"decode_16bit.png", 4, 2, 2, 1, 0x80008000, 1},    // green at half alpha, premultiplied
        {L"decode.bmp", 4, 2, 3, 1, 0xFF336699, 0},
        {L"decode.jpg", 8, 8, 4, 4, 0xFF808080, 2},
        {L"icon.png", 32, 32, 0, 0, 0x00000000, 0},          // a transparent corner
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.file, c.file + std::wcslen(c.file)) << " at " << c.x << ","
                                        << c.y);
        CRenderImage image;
        ASSERT_TRUE(image.LoadFromFile(SkinFile(c.file).c_str()));
        EXPECT_EQ(image.GetWidth(), c.width);
        EXPECT_EQ(image.GetHeight(), c.height);
        const std::uint32_t pixel = PixelAt(image, c.x, c.y);
        EXPECT_TRUE(Near(pixel, c.premultiplied, c.tolerance)) << std::hex << "0x" << pixel;
        // Premultiplied: no colour channel above the alpha.
        const std::uint32_t alpha = pixel >> 24;
        EXPECT_LE((pixel >> 16) & 0xFF, alpha);
        EXPECT_LE((pixel >> 8) & 0xFF, alpha);
        EXPECT_LE(pixel & 0xFF, alpha);
    }
}

TEST(ImageFileTest, FilesThatAreNoImageAreRefused) {
    for (const wchar_t* file : {L"decode_text.png", L"decode_truncated.png", L"no_such_image.png", L"res.xml"}) {
        SCOPED_TRACE(std::string(file, file + std::wcslen(file)));
        CRenderImage image;
        EXPECT_FALSE(image.LoadFromFile(SkinFile(file).c_str()));
        EXPECT_EQ(image.GetBitmap(), nullptr);
        EXPECT_EQ(image.GetWidth(), 0);
    }
}

// Images are read when a paint first draws them, once: a page not yet shown costs no decoding,
// and a file that is no image is refused when its page is first painted, and not read again.
TEST(ImageFileTest, ImagesAreDecodedWhenTheirPageIsFirstPainted) {
    duilib_test::TestWindow* window = duilib_test::OpenWindow(L"lazy_pages.xml");
    ASSERT_NE(window, nullptr);
    CPaintManagerUI& pm = window->pm();
    auto* pages = dynamic_cast<DuiLib::CTabLayoutUI*>(pm.FindControl(L"pages"));
    ASSERT_NE(pages, nullptr);
    EXPECT_TRUE(pm.IsImageRead(L"close.png"));
    EXPECT_FALSE(pm.IsImageRead(L"icon"));
    EXPECT_FALSE(pm.IsImageRead(L"decode_truncated.png"));
    const CRenderImage* first = pm.GetImage(L"close.png");
    ASSERT_NE(first, nullptr);

    ASSERT_TRUE(pages->SelectItem(1));
    ::UpdateWindow(window->GetHWND());
    EXPECT_TRUE(pm.IsImageRead(L"icon"));
    EXPECT_FALSE(pm.IsImageRead(L"decode_truncated.png"));
    const CRenderImage* second = pm.GetImage(L"icon");
    ASSERT_NE(second, nullptr);
    EXPECT_GT(second->GetWidth(), 0);

    ASSERT_TRUE(pages->SelectItem(2));
    ::UpdateWindow(window->GetHWND());
    EXPECT_TRUE(pm.IsImageRead(L"decode_truncated.png"));
    EXPECT_EQ(pm.GetImage(L"decode_truncated.png"), nullptr);

    // Painting the first page again draws the image decoded before, not a new one.
    ASSERT_TRUE(pages->SelectItem(0));
    ::RedrawWindow(window->GetHWND(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_EQ(pm.GetImage(L"close.png"), first);
    EXPECT_EQ(pm.GetImage(L"icon"), second);
    duilib_test::CloseWindow(window->GetHWND());
}

std::vector<unsigned char> FileBytes(const wchar_t* name) {
    std::ifstream file(std::filesystem::path(SkinFile(name)), std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Which PNGs the compiled-in decoder takes: 8 bits per channel or fewer, read from the header.
TEST(ImageFileTest, OnlyPngsOfAtMostEightBitsTakeTheCompiledInDecoder) {
    struct Case {
        const wchar_t* file;
        bool eightBit;
    };
    const Case cases[] = {
        {L"decode_palette.png", true}, {L"icon.png", true},       {L"decode_16bit.png", false},
        {L"decode.bmp", false},        {L"decode.jpg", false},    {L"decode_text.png", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file, c.file + std::wcslen(c.file)));
        const std::vector<unsigned char> bytes = FileBytes(c.file);
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(DuiLib::IsEightBitPng(bytes.data(), bytes.size()), c.eightBit);
    }
}

// A cut 8-bit PNG is refused by the compiled-in decoder, wherever it was cut.
TEST(ImageFileTest, CutPngsAreRefused) {
    const std::vector<unsigned char> whole = FileBytes(L"icon.png");
    ASSERT_GT(whole.size(), 80u);
    DuiLib::DecodedImage image;
    ASSERT_TRUE(DuiLib::DecodePng(whole.data(), whole.size(), image));
    for (std::size_t length : {std::size_t{8}, std::size_t{33}, std::size_t{60}, whole.size() / 2, whole.size() - 13}) {
        SCOPED_TRACE(length);
        DuiLib::DecodedImage cut;
        EXPECT_FALSE(DuiLib::DecodePng(whole.data(), length, cut));
        EXPECT_FALSE(cut.bitmap);
    }
}

}  // namespace
