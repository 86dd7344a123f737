/*
 * Turns PNG bytes into the toolkit's own bitmap form. DecodePng first has IsEightBitPng check the
 * header, then lets stb_image unpack the pixels to RGBA, and finally copies them into a fresh DIB
 * with the channels reordered and multiplied by alpha. The result reaches the caller's image only
 * after the last step that can fail, so a false return leaves that image as it was.
 */
#include "duilib/Core/UIPngFile.h"

#include "duilib/Core/UIDib.h"

#include <climits>
#include <cstring>
#include <memory>
#include <utility>

// The PNG path only, from memory, with the size cap below built in.
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
// stb_image refuses a wider or taller picture before it allocates pixels. At the limit, 16384 *
// 16384 * 4 bytes is 1 GiB, which still fits an int.
#define STBI_MAX_DIMENSIONS 0x4000
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#include <stb_image.h>
#pragma GCC diagnostic pop

namespace DuiLib {

namespace {

constexpr unsigned char kSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
// The header chunk follows the signature: length (13), "IHDR", width, height, bit depth.
constexpr std::size_t kBitDepthOffset = sizeof kSignature + 4 + 4 + 4 + 4;

// Pixels from stb_image must go back through its own free function, so the unique_ptr below
// carries this deleter.
struct PixelsFree {
    void operator()(stbi_uc* pixels) const noexcept { stbi_image_free(pixels); }
};

}  // namespace

// The bit depth sits at offset 8 + 4 + 4 + 4 + 4 = 24, so at least 25 bytes are needed. The size
// test comes first because the comparisons after it read up to that byte.
bool IsEightBitPng(const unsigned char* data, std::size_t size) {
    return data != nullptr && size > kBitDepthOffset && std::memcmp(data, kSignature, sizeof kSignature) == 0 &&
           std::memcmp(data + sizeof kSignature + 4, "IHDR", 4) == 0 && data[kBitDepthOffset] <= 8;
}

bool DecodePng(const unsigned char* data, std::size_t size, DecodedImage& image) {
    // stb_image takes the length as an int, so a larger buffer is turned away before the cast
    // below.
    if (!IsEightBitPng(data, size) || size > static_cast<std::size_t>(INT_MAX)) {
        return false;
    }
    int width = 0;
    int height = 0;
    int channels = 0;
    // The final 4 asks for RGBA whatever the file holds, so the loop can step four bytes per
    // pixel. An image without alpha gets 255 there; `channels` receives the file's own count and
    // is not used further.
    std::unique_ptr<stbi_uc, PixelsFree> pixels(
        stbi_load_from_memory(data, static_cast<int>(size), &width, &height, &channels, 4));
    if (!pixels || width <= 0 || height <= 0) {
        return false;
    }
    void* bits = nullptr;
    base::UniqueBitmap bitmap(CreateDib32(nullptr, width, height, &bits));
    if (!bitmap || bits == nullptr) {
        return false;
    }
    // Straight RGBA to premultiplied BGRA, rounded as the system's decoders round it.
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const stbi_uc* from = pixels.get();
    auto* to = static_cast<unsigned char*>(bits);
    // Source byte 2 (blue) goes to byte 0 and source byte 0 (red) to byte 2. Adding 127 rounds to
    // nearest: a value of 3 at alpha 128 is 384 / 255 = 1.506 and becomes 2, where plain division
    // would give 1.
    for (std::size_t i = 0; i < count; ++i, from += 4, to += 4) {
        const unsigned alpha = from[3];
        to[0] = static_cast<unsigned char>((from[2] * alpha + 127) / 255);
        to[1] = static_cast<unsigned char>((from[1] * alpha + 127) / 255);
        to[2] = static_cast<unsigned char>((from[0] * alpha + 127) / 255);
        to[3] = static_cast<unsigned char>(alpha);
    }
    image.bitmap = std::move(bitmap);
    image.width = width;
    image.height = height;
    return true;
}

}  // namespace DuiLib
