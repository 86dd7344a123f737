#pragma once

#include <string>

namespace testsupport {

// The folder of the running test program, with a trailing backslash.
[[nodiscard]] std::wstring ProgramFolderWithSlash();

// Removes a folder and everything in it, read-only files included. A link inside it is removed
// as a link; what it points to is left alone.
void DeleteFolderTree(const std::wstring& folder);

}  // namespace testsupport
