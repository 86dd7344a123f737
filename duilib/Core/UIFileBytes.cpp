/*
 * Reads a file in one call into a buffer sized from the file's length, with the limits checked
 * before anything is allocated.
 */
#include "duilib/Core/UIFileBytes.h"

#include "base/Win32Handles.h"

namespace DuiLib {

bool ReadWholeFile(LPCWSTR path, LONGLONG largest, std::vector<BYTE>& bytes) {
    base::UniqueFileHandle file(::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                              FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!file || !::GetFileSizeEx(file.get(), &size)) {
        return false;
    }
    if (size.QuadPart > largest) {
        ::SetLastError(ERROR_FILE_TOO_LARGE);
        return false;
    }
    if (size.QuadPart <= 0) {
        ::SetLastError(ERROR_HANDLE_EOF);
        return false;
    }
    // The length is cast to DWORD for ReadFile, so `largest` has to stay below 4 GB;
    // DecodeImageFile passes 32 MB.
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    if (!::ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr)) {
        return false;
    }
    if (read != bytes.size()) {
        ::SetLastError(ERROR_HANDLE_EOF);
        return false;
    }
    return true;
}

}  // namespace DuiLib
