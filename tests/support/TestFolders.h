#pragma once

#include <string>

namespace testsupport {

// The folder of the running test program, with a trailing backslash.
[[nodiscard]] std::wstring ProgramFolderWithSlash();

// Removes a folder and everything in it, read-only files included; given a file, the file. A
// link, the folder itself or one inside it, is removed as a link; what it points to is left alone.
void DeleteFolderTree(const std::wstring& folder);

// A folder of the test's own in the temporary folder: `purpose` and the process id; not created.
[[nodiscard]] std::wstring TemporaryFolderFor(const std::wstring& purpose);

[[nodiscard]] bool EntryExists(const std::wstring& path);
// Creates a folder; true also when one is there already.
[[nodiscard]] bool MakeTestFolder(const std::wstring& path);
// Creates or replaces a file with `text`.
[[nodiscard]] bool WriteTestFile(const std::wstring& path, const std::string& text);

}  // namespace testsupport
