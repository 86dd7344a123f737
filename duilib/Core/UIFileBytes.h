#pragma once
// Skin files (layouts, images) are read whole before they are parsed or decoded.

#include <windows.h>

#include <vector>

namespace DuiLib {

// The whole file at `path`, opened with writers shut out while it is read. False with the last
// error set: the open's or read's error, ERROR_FILE_TOO_LARGE above `largest` bytes, or
// ERROR_HANDLE_EOF for an empty file or one that ended early.
[[nodiscard]] bool ReadWholeFile(LPCWSTR path, LONGLONG largest, std::vector<BYTE>& bytes);

}  // namespace DuiLib
