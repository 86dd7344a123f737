/*
 * Parses the attribute text of skin files and paints fills, borders, images and text onto a DC.
 * Rounded shapes are blended pixel by pixel: when the DC belongs to the thread's current
 * PaintSurface its bits are written directly, otherwise the area is copied to a temporary DIB that
 * becomes the current surface for the moment, blended there and copied back. Square shapes, images
 * and text go through GDI. Colours travel as ARGB values, and a colour with zero alpha draws
 * nothing.
 */
#include "duilib/Core/UIRender.h"

#include "duilib/Core/UIDib.h"
#include "duilib/Core/UIImageFile.h"
#include "duilib/Core/UIResourceManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <utility>

namespace DuiLib {

namespace {

// Coverage of the pixel whose centre is (px, py) by a rounded rectangle, 0..1.
float RoundRectCoverage(float px, float py, float left, float top, float right, float bottom, float radius) {
    // A pixel more than one unit outside cannot be covered, so the square root is skipped for it.
    if (px < left - 1.0f || px > right + 1.0f || py < top - 1.0f || py > bottom + 1.0f) {
        return 0.0f;
    }
    // The smallest radius of 0.5 keeps square corners exact: the first pixel centre lies 0.5
    // inside the edge, its distance is 0 and its coverage 1, while the centre 0.5 outside has
    // distance 1 and coverage 0.
    float r = std::max(radius, 0.5f);
    // Clamping finds the nearest point of the rectangle shrunk by r; the distance to it decides
    // the coverage. For 0,0,100,20 with radius 8, the pixel centre (2.5, 2.5) is measured from (8,
    // 8): distance 7.78, coverage 8 - 7.78 + 0.5 = 0.72. On the straight left edge, (0.5, 10.5) is
    // measured from (8, 10.5) and is fully covered.
    float cx = std::clamp(px, left + r, right - r);
    float cy = std::clamp(py, top + r, bottom - r);
    float dx = px - cx;
    float dy = py - cy;
    float distance = std::sqrt(dx * dx + dy * dy);
    return std::clamp(r - distance + 0.5f, 0.0f, 1.0f);
}

// Anti-aliased rounded rectangle (filled, or a ring of `ring` pixels) straight into the back
// buffer's pixels. False when the DC is not the back buffer being painted.
bool BlendRoundRect(HDC dc, const RECT& rect, DWORD argb, int radius, int ring) {
    // Direct drawing needs the bits that belong to this very DC. On false the callers take the
    // route through a copy.
    const PaintSurface* surface = PaintSurface::Current();
    if (surface == nullptr || surface->dc != dc || surface->bits == nullptr) {
        return false;
    }
    RECT clip{};
    if (::GetClipBox(dc, &clip) == ERROR) {
        return false;
    }
    // The rectangle and the clip box are in logical coordinates, while the bits are addressed in
    // device pixels. The viewport origin is the offset between the two.
    POINT origin{};
    ::GetViewportOrgEx(dc, &origin);
    RECT area{};
    RECT bounds = {rect.left, rect.top, rect.right, rect.bottom};
    // Nothing visible counts as done. Returning false here would send the caller through the copy
    // for no effect.
    if (!::IntersectRect(&area, &bounds, &clip)) {
        return true;
    }
    ::GdiFlush();
    float left = static_cast<float>(rect.left);
    float top = static_cast<float>(rect.top);
    float right = static_cast<float>(rect.right);
    float bottom = static_cast<float>(rect.bottom);
    float r = static_cast<float>(radius);
    float width = static_cast<float>(ring);
    float alpha = static_cast<float>((argb >> 24) & 0xFF) / 255.0f;
    float red = static_cast<float>((argb >> 16) & 0xFF);
    float green = static_cast<float>((argb >> 8) & 0xFF);
    float blue = static_cast<float>(argb & 0xFF);
    // GDI may batch its calls, so the flush above has to come before these bits are read and
    // written, or earlier drawing could land on top of the blend.
    auto* pixels = static_cast<BYTE*>(surface->bits);
    for (LONG y = area.top; y < area.bottom; ++y) {
        LONG deviceY = y + origin.y;
        // The clip box alone does not bound the memory access, so the row and the column are also
        // checked against the surface's own size.
        if (deviceY < 0 || deviceY >= surface->height) continue;
        for (LONG x = area.left; x < area.right; ++x) {
            LONG deviceX = x + origin.x;
            if (deviceX < 0 || deviceX >= surface->width) continue;
            float px = static_cast<float>(x) + 0.5f;
            float py = static_cast<float>(y) + 0.5f;
            float coverage = RoundRectCoverage(px, py, left, top, right, bottom, r);
            // A ring is the outer shape minus the same shape inset by the ring's width. With
            // radius 8 and ring 1, the first pixel on the left edge has outer 1 and inner 0, so it
            // is painted; the second has 1 and 1, so it is left alone.
            if (ring > 0 && coverage > 0.0f) {
                float inner = RoundRectCoverage(px, py, left + width, top + width, right - width, bottom - width,
                                                std::max(r - width, 0.0f));
                coverage = std::max(coverage - inner, 0.0f);
            }
            float a = coverage * alpha;
            if (a <= 0.0f) continue;
            // Rows are `width * 4` bytes with no padding and run from the top, as the surface is a
            // 32-bit top-down DIB.
            BYTE* pixel = pixels + (static_cast<size_t>(deviceY) * static_cast<size_t>(surface->width) + static_cast<size_t>(deviceX)) * 4;
            // Bytes are in the order blue, green, red; the fourth byte is not touched. The 0.5
            // rounds to nearest: blue 200 at a = 0.25 over 101 gives 50 + 75.75 + 0.5 = 126.25,
            // stored as 126.
            pixel[0] = static_cast<BYTE>(blue * a + pixel[0] * (1.0f - a) + 0.5f);
            pixel[1] = static_cast<BYTE>(green * a + pixel[1] * (1.0f - a) + 0.5f);
            pixel[2] = static_cast<BYTE>(red * a + pixel[2] * (1.0f - a) + 0.5f);
        }
    }
    return true;
}

// The same rounded rectangle on any other DC: its pixels under the rectangle are copied into a
// buffer of their own, blended there and copied back.
void BlendRoundRectThroughCopy(HDC dc, const RECT& rect, DWORD argb, int radius, int ring) {
    // The buffer is only as large as the rectangle. The negative viewport origin set below maps
    // rect.left, rect.top to its pixel 0,0, so BlendRoundRect can be given the same coordinates as
    // for the real DC.
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    void* bits = nullptr;
    base::UniqueMemoryDc memory(::CreateCompatibleDC(dc));
    base::UniqueBitmap buffer(CreateDib32(dc, width, height, &bits));
    if (!memory || !buffer || bits == nullptr) {
        return;
    }
    base::SelectedObject select(memory.get(), buffer.get());
    ::BitBlt(memory.get(), 0, 0, width, height, dc, rect.left, rect.top, SRCCOPY);
    ::SetViewportOrgEx(memory.get(), -rect.left, -rect.top, nullptr);
    {
        // Makes the copy the current surface, so BlendRoundRect accepts its DC. The inner block
        // ends its life before the copy back, and the window's surface is current again from there
        // on.
        PaintSurface surface(memory.get(), bits, width, height);
        (void)BlendRoundRect(memory.get(), rect, argb, radius, ring);
    }
    ::SetViewportOrgEx(memory.get(), 0, 0, nullptr);
    ::BitBlt(dc, rect.left, rect.top, width, height, memory.get(), 0, 0, SRCCOPY);
}

}  // namespace

// One per thread, so threads that paint at the same time do not see each other's surface.
thread_local const PaintSurface* g_currentSurface = nullptr;

// Surfaces nest like a stack: each remembers the one before it and its destructor puts that one
// back. They must therefore end in reverse order on the thread that made them, which local
// variables do by themselves. The DC and the bits are borrowed, not freed here.
PaintSurface::PaintSurface(HDC surfaceDc, void* surfaceBits, int surfaceWidth, int surfaceHeight)
    : dc(surfaceDc), bits(surfaceBits), width(surfaceWidth), height(surfaceHeight), previous_(g_currentSurface) {
    g_currentSurface = this;
}

PaintSurface::~PaintSurface() { g_currentSurface = previous_; }

const PaintSurface* PaintSurface::Current() { return g_currentSurface; }

// Decodes into a local first, so a failed load keeps the image that was there before.
bool CRenderImage::LoadFromFile(LPCWSTR path) {
    DecodedImage decoded;
    if (!DecodeImageFile(path, decoded)) {
        return false;
    }
    bitmap_ = std::move(decoded.bitmap);
    width_ = decoded.width;
    height_ = decoded.height;
    return true;
}

namespace render {

// Reads name, equals sign and quoted value in turn, with spaces allowed around the sign. Parsing
// stops at the first break in that pattern and returns the pairs found so far: a="1" b=2 c="3"
// yields only a, since the value of b has no quote.
std::vector<std::pair<std::wstring, std::wstring>> ParseAttributeList(LPCWSTR list) {
    std::vector<std::pair<std::wstring, std::wstring>> result;
    if (list == nullptr) {
        return result;
    }
    const wchar_t* p = list;
    while (*p != L'\0') {
        while (*p != L'\0' && std::iswspace(*p)) {
            ++p;
        }
        const wchar_t* nameStart = p;
        while (*p != L'\0' && *p != L'=' && !std::iswspace(*p)) {
            ++p;
        }
        std::wstring name(nameStart, p);
        while (*p != L'\0' && std::iswspace(*p)) {
            ++p;
        }
        if (*p != L'=') {
            break;
        }
        ++p;
        while (*p != L'\0' && std::iswspace(*p)) {
            ++p;
        }
        if (*p != L'"' && *p != L'\'') {
            break;
        }
        // The value ends at the same kind of quote that opened it, so the other kind may appear
        // inside. Without a closing quote it runs to the end of the text.
        wchar_t quote = *p++;
        const wchar_t* valueStart = p;
        while (*p != L'\0' && *p != quote) {
            ++p;
        }
        std::wstring value(valueStart, p);
        if (*p == quote) {
            ++p;
        }
        // A pair with no name is read past but not kept.
        if (!name.empty()) {
            result.emplace_back(std::move(name), std::move(value));
        }
    }
    return result;
}

// Leaves argb alone when it returns false. Text without a leading # is looked up as a name in the
// resource manager.
bool ParseColor(LPCWSTR text, DWORD& argb) {
    if (text == nullptr) {
        return false;
    }
    while (std::iswspace(*text)) {
        ++text;
    }
    if (*text == L'#') {
        ++text;
        wchar_t* end = nullptr;
        unsigned long value = std::wcstoul(text, &end, 16);
        // The number of digits decides the form: #FF0000 has 6 and becomes 0xFFFF0000, #80FF0000
        // has 8 and is taken as it stands, #FFF has 3 and is refused.
        size_t digits = static_cast<size_t>(end - text);
        if (digits == 6) {
            argb = 0xFF000000u | static_cast<DWORD>(value);
            return true;
        }
        if (digits == 8) {
            argb = static_cast<DWORD>(value);
            return true;
        }
        return false;
    }
    if (*text == L'\0') {
        return false;
    }
    return CResourceManager::GetInstance().GetColor(text, argb);
}

// Null gives all zeros, and so do numbers left out at the end.
RECT ParseRect(LPCWSTR text) {
    RECT rect{};
    if (text != nullptr) {
        long values[4] = {0, 0, 0, 0};
        const wchar_t* p = text;
        for (int i = 0; i < 4 && *p != L'\0'; ++i) {
            wchar_t* end = nullptr;
            values[i] = std::wcstol(p, &end, 10);
            // A run of commas and spaces counts as one separator, so "4, 2,,6" gives 4, 2, 6, 0.
            // Where no number can be read, wcstol returns 0 and does not advance, so the remaining
            // values stay 0.
            p = end;
            while (*p == L',' || std::iswspace(*p)) {
                ++p;
            }
        }
        rect = {values[0], values[1], values[2], values[3]};
    }
    return rect;
}

// Takes the first two numbers of the same syntax; further ones are ignored.
SIZE ParseSize(LPCWSTR text) {
    RECT rect = ParseRect(text);
    return {rect.left, rect.top};
}

// Case does not matter. Null and other words count as false.
bool ParseBool(LPCWSTR text) {
    return text != nullptr && (::lstrcmpiW(text, L"true") == 0 || ::lstrcmpiW(text, L"1") == 0 || ::lstrcmpiW(text, L"yes") == 0);
}

// Reads up to the first character that is no digit: "12px" gives 12, "abc" and null give 0.
int ParseInt(LPCWSTR text) {
    return text != nullptr ? static_cast<int>(std::wcstol(text, nullptr, 10)) : 0;
}

// COLORREF keeps red in the lowest byte and has no alpha: 0xFF102030 becomes 0x00302010.
COLORREF ToColorRef(DWORD argb) {
    return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
}

// Chooses among three ways: the pixel blend for rounded corners, a solid brush for opaque colours,
// and a stretched single pixel for translucent ones.
void FillRect(HDC dc, const RECT& rect, DWORD argb, int radius) {
    BYTE alpha = static_cast<BYTE>(argb >> 24);
    if (alpha == 0 || rect.right <= rect.left || rect.bottom <= rect.top) {
        return;
    }
    if (radius > 0 && BlendRoundRect(dc, rect, argb, radius, 0)) {
        return;
    }
    if (radius > 0) {
        BlendRoundRectThroughCopy(dc, rect, argb, radius, 0);
        return;
    }
    if (alpha == 0xFF) {
        base::UniqueBrush brush(::CreateSolidBrush(ToColorRef(argb)));
        ::FillRect(dc, &rect, brush.get());
        return;
    }
    // Translucent fill: blend a one-pixel premultiplied bitmap over the rectangle.
    base::UniqueMemoryDc memory(::CreateCompatibleDC(dc));
    void* bits = nullptr;
    base::UniqueBitmap pixel(CreateDib32(dc, 1, 1, &bits));
    if (!memory || !pixel) {
        return;
    }
    // Alpha blending expects the colour already multiplied by alpha. 0x80FF0000 has alpha 128 and
    // red 255 * 128 / 255 = 128, so the pixel is 0x80800000.
    DWORD r = ((argb >> 16) & 0xFF) * alpha / 255;
    DWORD g = ((argb >> 8) & 0xFF) * alpha / 255;
    DWORD b = (argb & 0xFF) * alpha / 255;
    *static_cast<DWORD*>(bits) = (static_cast<DWORD>(alpha) << 24) | (r << 16) | (g << 8) | b;
    base::SelectedObject select(memory.get(), pixel.get());
    // The constant alpha of 0xFF leaves the strength to the pixel's own alpha.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 0xFF, AC_SRC_ALPHA};
    // gdi32's own blend (msimg32's AlphaBlend only forwards to it): no further library to load.
    (void)::GdiAlphaBlend(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, memory.get(), 0,
                            0, 1, 1, blend);
}

void DrawBorder(HDC dc, const RECT& rect, DWORD argb, int size, int radius) {
    if (size <= 0 || (argb >> 24) == 0) {
        return;
    }
    if (radius > 0 && BlendRoundRect(dc, rect, argb, radius, size)) {
        return;
    }
    if (radius > 0) {
        BlendRoundRectThroughCopy(dc, rect, argb, radius, size);
        return;
    }
    // A square border is four bands of `size` pixels, all inside the rectangle, each drawn by
    // FillRect with its default radius of 0.
    RECT top = {rect.left, rect.top, rect.right, rect.top + size};
    RECT bottom = {rect.left, rect.bottom - size, rect.right, rect.bottom};
    RECT left = {rect.left, rect.top, rect.left + size, rect.bottom};
    RECT right = {rect.right - size, rect.top, rect.right, rect.bottom};
    FillRect(dc, top, argb);
    FillRect(dc, bottom, argb);
    FillRect(dc, left, argb);
    FillRect(dc, right, argb);
}

// The bitmap is borrowed from the image and selected into a temporary DC, from which all pieces
// are blended with the same `fade`.
void DrawImage(HDC dc, const CRenderImage& image, const RECT& dest, const RECT& sourceIn, const RECT& corner, BYTE fade) {
    if (image.GetBitmap() == nullptr || dest.right <= dest.left || dest.bottom <= dest.top) {
        return;
    }
    RECT source = sourceIn;
    if (source.right <= source.left || source.bottom <= source.top) {
        source = {0, 0, image.GetWidth(), image.GetHeight()};
    }
    base::UniqueMemoryDc memory(::CreateCompatibleDC(dc));
    if (!memory) {
        return;
    }
    base::SelectedObject select(memory.get(), image.GetBitmap());
    BLENDFUNCTION blend{AC_SRC_OVER, 0, fade, AC_SRC_ALPHA};
    // Pieces without area are skipped, so the nine-grid needs no special cases. With corner
    // 4,0,4,0 the top and bottom rows vanish and three pieces remain: left, middle and right.
    auto blit = [&](int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh) {
        if (dw > 0 && dh > 0 && sw > 0 && sh > 0) {
            (void)::GdiAlphaBlend(dc, dx, dy, dw, dh, memory.get(), sx, sy, sw, sh, blend);
        }
    };
    int dl = dest.left, dt = dest.top, dr = dest.right, db = dest.bottom;
    int sl = source.left, st = source.top, sr = source.right, sb = source.bottom;
    int cl = corner.left, ct = corner.top, cr = corner.right, cb = corner.bottom;
    if (cl == 0 && ct == 0 && cr == 0 && cb == 0) {
        blit(dl, dt, dr - dl, db - dt, sl, st, sr - sl, sb - st);
    } else {
        // Nine-grid: corners keep their size, edges stretch along one axis, the middle both.
        blit(dl, dt, cl, ct, sl, st, cl, ct);
        // Middle pieces take what the corners leave. For a target 100 wide, a source 20 wide and
        // corners of 5, the 10 source pixels between them stretch to 90. A target narrower than
        // both corners makes this width negative, and the piece is dropped.
        blit(dl + cl, dt, dr - dl - cl - cr, ct, sl + cl, st, sr - sl - cl - cr, ct);
        blit(dr - cr, dt, cr, ct, sr - cr, st, cr, ct);
        blit(dl, dt + ct, cl, db - dt - ct - cb, sl, st + ct, cl, sb - st - ct - cb);
        blit(dl + cl, dt + ct, dr - dl - cl - cr, db - dt - ct - cb, sl + cl, st + ct, sr - sl - cl - cr, sb - st - ct - cb);
        blit(dr - cr, dt + ct, cr, db - dt - ct - cb, sr - cr, st + ct, cr, sb - st - ct - cb);
        blit(dl, db - cb, cl, cb, sl, sb - cb, cl, cb);
        blit(dl + cl, db - cb, dr - dl - cl - cr, cb, sl + cl, sb - cb, sr - sl - cl - cr, cb);
        blit(dr - cr, db - cb, cr, cb, sr - cr, sb - cb, cr, cb);
    }
}

void DrawText(HDC dc, HFONT font, const RECT& rect, LPCWSTR text, DWORD argb, UINT format) {
    if (text == nullptr || *text == L'\0' || (argb >> 24) == 0) {
        return;
    }
    base::SelectedObject selectFont(dc, font);
    // The DC is shared with other drawing, so its background mode and text colour are saved here
    // and put back at the end.
    int oldMode = ::SetBkMode(dc, TRANSPARENT);
    COLORREF oldColor = ::SetTextColor(dc, ToColorRef(argb));
    RECT box = rect;
    if ((format & DT_WORDBREAK) != 0 && (format & DT_VCENTER) != 0) {
        // DrawText centres only single lines: measure the wrapped block and centre it ourselves.
        RECT measure = rect;
        int height = ::DrawTextW(dc, text, -1, &measure, (format & ~(DT_VCENTER | DT_BOTTOM)) | DT_CALCRECT);
        // A block 40 high in a box of 100 moves down by (100 - 40) / 2 = 30. A block taller than
        // the box is not moved, so its first lines stay visible.
        int offset = ((rect.bottom - rect.top) - height) / 2;
        if (offset > 0) {
            box.top += offset;
        }
        format &= ~DT_VCENTER;
    }
    ::DrawTextW(dc, text, -1, &box, format | DT_NOPREFIX);
    ::SetTextColor(dc, oldColor);
    ::SetBkMode(dc, oldMode);
}

}  // namespace render
}  // namespace DuiLib
