#pragma once
// Drawing and parsing helpers shared by the controls (internal to the toolkit).

#include "duilib/Core/UIString.h"

#include "base/GdiHandles.h"

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace DuiLib {

// A decoded image: a 32-bit top-down DIB with premultiplied alpha, ready for AlphaBlend.
class CRenderImage {
public:
    CRenderImage() = default;
    CRenderImage(const CRenderImage&) = delete;
    CRenderImage& operator=(const CRenderImage&) = delete;

    // Decodes a PNG/BMP/JPEG file; false when it cannot be read.
    [[nodiscard]] bool LoadFromFile(LPCWSTR path);
    HBITMAP GetBitmap() const { return bitmap_.get(); }
    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }

private:
    base::UniqueBitmap bitmap_;
    int width_ = 0;
    int height_ = 0;
};

// The 32-bit top-down back buffer a window is painting into, for drawing straight into its pixels.
class PaintSurface {
public:
    PaintSurface(HDC dc, void* bits, int width, int height);
    ~PaintSurface();
    PaintSurface(const PaintSurface&) = delete;
    PaintSurface& operator=(const PaintSurface&) = delete;
    static const PaintSurface* Current();

    HDC dc;
    void* bits;
    int width;
    int height;

private:
    const PaintSurface* previous_;
};

namespace render {

// "name="value" name2='value'" into pairs, in order.
std::vector<std::pair<std::wstring, std::wstring>> ParseAttributeList(LPCWSTR list);

// "#AARRGGBB", "#RRGGBB" (opaque), or a colour name from the shared resources.
bool ParseColor(LPCWSTR text, DWORD& argb);
// "l,t,r,b"
RECT ParseRect(LPCWSTR text);
// "cx,cy"
SIZE ParseSize(LPCWSTR text);
bool ParseBool(LPCWSTR text);
int ParseInt(LPCWSTR text);

COLORREF ToColorRef(DWORD argb);

// Fills with alpha (0 alpha draws nothing); a radius above 0 gives anti-aliased round corners.
void FillRect(HDC dc, const RECT& rect, DWORD argb, int radius = 0);
void DrawBorder(HDC dc, const RECT& rect, DWORD argb, int size, int radius = 0);
// Draws the image's `source` part (whole image when empty) into `dest`; `corner` keeps the
// edges unstretched (nine-grid); `fade` 0..255.
void DrawImage(HDC dc, const CRenderImage& image, const RECT& dest, const RECT& source, const RECT& corner, BYTE fade);
// Single-line or word-wrapped text in the given font and colour.
void DrawText(HDC dc, HFONT font, const RECT& rect, LPCWSTR text, DWORD argb, UINT format);

}  // namespace render
}  // namespace DuiLib
