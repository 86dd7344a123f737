#pragma once

// Whether a file of that path can be opened for reading (a folder cannot).
[[nodiscard]] bool FileExists(const wchar_t* path);
