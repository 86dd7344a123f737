#pragma once
// Decodes an 8-bit PNG held in memory into a 32-bit top-down DIB with premultiplied alpha
// (internal to the toolkit).
//
// The decoder is stb_image compiled in with its PNG path only: no other format's code is in the
// program. This process may run elevated, and it reads skin images only from the folder of the
// program itself (the protected program folder, or the drive's read-only CD unit it was started
// from): whoever controls the images there controls the program and its libraries too. A fault reported against this version in the 16-bit to 8-bit conversion
// is kept out: a PNG of 16 bits per channel is left to the system's decoder, and sizes are capped.

#include "duilib/Core/UIImageFile.h"

#include <cstddef>

namespace DuiLib {

// Whether `data` is a PNG of at most 8 bits per channel, read from its signature and header.
[[nodiscard]] bool IsEightBitPng(const unsigned char* data, std::size_t size);

// False when the data is no 8-bit PNG, is damaged, or is wider or taller than 16384 pixels.
[[nodiscard]] bool DecodePng(const unsigned char* data, std::size_t size, DecodedImage& image);

}  // namespace DuiLib
