#include "common/EventSource.h"

#include "base/Win32Handles.h"

namespace event_source {

namespace {

bool IsFullPath(const std::wstring& path) {
    return path.size() > 3 && path[1] == L':' && path[2] == L'\\';
}

}  // namespace

LSTATUS Register(const std::wstring& messageFile) {
    if (!IsFullPath(messageFile)) {
        return ERROR_INVALID_PARAMETER;
    }
    base::UniqueRegistryKey key;
    LSTATUS status = ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSourceKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                       KEY_SET_VALUE, nullptr, key.put(), nullptr);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    // A plain string: the path holds no variables to expand.
    status = ::RegSetValueExW(key.get(), L"EventMessageFile", 0, REG_SZ, reinterpret_cast<const BYTE*>(messageFile.c_str()),
                              static_cast<DWORD>((messageFile.size() + 1) * sizeof(wchar_t)));
    if (status != ERROR_SUCCESS) {
        return status;
    }
    const DWORD types = kTypesSupported;
    return ::RegSetValueExW(key.get(), L"TypesSupported", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&types),
                            sizeof types);
}

LSTATUS Remove() {
    const LSTATUS status = ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kSourceKeyPath);
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
}

}  // namespace event_source
