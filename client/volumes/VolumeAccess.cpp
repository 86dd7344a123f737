/*
 * Opens the volume behind a drive letter and issues lock, flush and dismount on it. All three go
 * through the one handle that Open passes to the SystemVolume, because the lock belongs to the
 * handle that took it, so the caller keeps that object for as long as the lock is needed.
 */
#include "client/volumes/VolumeAccess.h"

#include "base/Win32Handles.h"

#include <winioctl.h>

#include <string>

namespace {

class SystemVolume final : public OpenVolume {
public:
    explicit SystemVolume(base::UniqueFileHandle handle) : handle_(std::move(handle)) {}

    DWORD Lock() override { return Control(FSCTL_LOCK_VOLUME); }
    DWORD Flush() override { return ::FlushFileBuffers(handle_.get()) ? ERROR_SUCCESS : ::GetLastError(); }
    DWORD Dismount() override { return Control(FSCTL_DISMOUNT_VOLUME); }

private:
    DWORD Control(DWORD code) {
        DWORD returned = 0;
        return ::DeviceIoControl(handle_.get(), code, nullptr, 0, nullptr, 0, &returned, nullptr) ? ERROR_SUCCESS
                                                                                                   : ::GetLastError();
    }

    base::UniqueFileHandle handle_;  // closing it ends the lock
};

}  // namespace

DWORD SystemVolumeAccess::Open(char letter, std::unique_ptr<OpenVolume>& volume) {
    // An earlier volume is closed first, so the result stays empty on every error return.
    volume.reset();
    if (letter < 'A' || letter > 'Z') {
        return ERROR_INVALID_DRIVE;
    }
    // 'E' gives \\.\E: without a trailing backslash, which names the volume itself and not its
    // root folder.
    const std::wstring path = std::wstring(L"\\\\.\\") + static_cast<wchar_t>(letter) + L":";
    // Others may keep reading and writing until the lock, which is what asks them to be gone.
    base::UniqueFileHandle handle(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                                nullptr));
    if (!handle) {
        return ::GetLastError();
    }
    volume = std::make_unique<SystemVolume>(std::move(handle));
    return ERROR_SUCCESS;
}
