#pragma once
// Reads a skin image file into a 32-bit top-down DIB with premultiplied alpha (internal to the
// toolkit).

#include "base/GdiHandles.h"

#include <windows.h>

namespace DuiLib {

struct DecodedImage {
    base::UniqueBitmap bitmap;
    int width = 0;
    int height = 0;
};

// A PNG, BMP or JPEG file, told apart by its first bytes: an 8-bit PNG by the compiled-in PNG
// decoder (UIPngFile.h), the others by the system's own decoder for that format. False when the
// file cannot be read or is none of the three.
[[nodiscard]] bool DecodeImageFile(LPCWSTR path, DecodedImage& image);

}  // namespace DuiLib
