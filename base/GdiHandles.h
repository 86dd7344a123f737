#pragma once
// Owner types for GDI objects and device contexts, and a guard that restores a selected object.

#include "base/UniqueResource.h"

#include <windows.h>

namespace base {

namespace detail {
template <typename T>
inline void DeleteGdiObject(T object) noexcept { ::DeleteObject(object); }
inline void DeleteMemoryDc(HDC dc) noexcept { ::DeleteDC(dc); }
inline void DestroyIconHandle(HICON icon) noexcept { ::DestroyIcon(icon); }
}  // namespace detail

// Bitmaps, fonts, brushes, pens, regions: whatever DeleteObject releases.
template <typename T>
using UniqueGdiObject = UniqueResource<NullInvalidTraits<T, detail::DeleteGdiObject<T>>>;
using UniqueBitmap = UniqueGdiObject<HBITMAP>;
using UniqueFont = UniqueGdiObject<HFONT>;
using UniqueBrush = UniqueGdiObject<HBRUSH>;
using UniqueRegion = UniqueGdiObject<HRGN>;

// A DC made with CreateCompatibleDC / CreateDC.
using UniqueMemoryDc = UniqueResource<NullInvalidTraits<HDC, detail::DeleteMemoryDc>>;

// An icon made with LoadImage / CreateIcon (not a shared one).
using UniqueIcon = UniqueResource<NullInvalidTraits<HICON, detail::DestroyIconHandle>>;

// A window's DC (GetDC), released to the same window.
class WindowDc {
public:
    explicit WindowDc(HWND window) noexcept : window_(window), dc_(::GetDC(window)) {}
    ~WindowDc() {
        if (dc_ != nullptr) {
            LastErrorPreserver keepError;
            ::ReleaseDC(window_, dc_);
        }
    }
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;

    [[nodiscard]] HDC get() const noexcept { return dc_; }
    explicit operator bool() const noexcept { return dc_ != nullptr; }

private:
    HWND window_;
    HDC dc_;
};

// Selects an object into a DC and puts the previous one back when the scope ends.
class SelectedObject {
public:
    SelectedObject(HDC dc, HGDIOBJ object) noexcept
        : dc_(dc), previous_(dc != nullptr && object != nullptr ? ::SelectObject(dc, object) : nullptr) {}
    ~SelectedObject() {
        if (previous_ != nullptr && previous_ != HGDI_ERROR) {
            ::SelectObject(dc_, previous_);
        }
    }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;

private:
    HDC dc_;
    HGDIOBJ previous_;
};

}  // namespace base
