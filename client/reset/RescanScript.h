#pragma once
// Where the volume rescan writes its script.

#include <windows.h>

#include <string>

// The system's unique temporary name (GetTempFileNameW's form), made as a seam for tests.
using UniqueNameMaker = UINT(WINAPI*)(LPCWSTR folder, LPCWSTR prefix, UINT unique, LPWSTR name);

// A unique "jms" name in `temporaryFolder` (the maker also creates the empty file); when none can
// be made, "jmpart.txt" in that folder. `temporaryFolder` ends with a backslash.
[[nodiscard]] std::wstring RescanScriptName(const std::wstring& temporaryFolder,
                                            UniqueNameMaker makeName = &::GetTempFileNameW);
