#include "client/volumes/FileExists.h"

#include "base/Win32Handles.h"

#include <windows.h>

bool FileExists(const wchar_t* path) {
    if (path == nullptr || *path == L'\0') {
        return false;
    }
    // Opened as the file itself: a folder, or a file nobody may read, does not count.
    base::UniqueFileHandle file(::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.valid();
}
