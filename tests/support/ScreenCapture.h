#pragma once
// What the screen shows in an area, as a person sees it (windows of any process included).

#include <windows.h>

#include <cstdint>
#include <vector>

namespace testsupport {

struct ScreenImage {
    RECT area{};
    std::vector<std::uint32_t> pixels;  // top-down rows, 0x00RRGGBB
    [[nodiscard]] int width() const { return area.right - area.left; }
    [[nodiscard]] int height() const { return area.bottom - area.top; }
};

// The screen's pixels inside `area`; no pixels when they cannot be read.
ScreenImage CaptureScreen(const RECT& area);

}  // namespace testsupport
