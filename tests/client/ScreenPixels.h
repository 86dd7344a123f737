#pragma once
// What a person sees of a window, read from the screen.

#include <windows.h>

// Dark marks drawn in a window, from left to right: runs of columns that hold a dark pixel and
// are at least three pixels wide (so a one- or two-pixel caret does not count). A password
// field shows one such mark per character.
[[nodiscard]] int DarkMarksDrawn(HWND window);
