#include "DeviceBroadcast.h"

#include <windows.h>
#include <dbt.h>

namespace jmsim {
namespace {
constexpr UINT kPerWindowTimeoutMs = 2000;

std::uint32_t LetterBit(char letter) noexcept {
    return letter >= 'A' && letter <= 'Z' ? 1u << (letter - 'A') : 0;
}
}  // namespace

std::uint32_t UnitMask(const SimDrive& drive) noexcept {
    return LetterBit(drive.diskLetter) | LetterBit(drive.cdLetter);
}

std::uint32_t DiskUnitMask(const SimDrive& drive) noexcept {
    return LetterBit(drive.diskLetter);
}

void BroadcastDeviceChange(DeviceEvent event, std::uint32_t unitMask) noexcept {
    // The same volume record Windows sends. The system copies it into each receiving process
    // (bit 15 of the event marks lParam as a record that starts with its size), so no pointer
    // into this process escapes.
    DEV_BROADCAST_VOLUME volume{};
    volume.dbcv_size = sizeof volume;
    volume.dbcv_devicetype = DBT_DEVTYP_VOLUME;
    volume.dbcv_unitmask = unitMask;
    volume.dbcv_flags = 0;
    WPARAM code = event == DeviceEvent::Arrival ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE;
    DWORD_PTR result = 0;
    // A hung window is skipped rather than waited for.
    (void)::SendMessageTimeoutW(HWND_BROADCAST, WM_DEVICECHANGE, code, reinterpret_cast<LPARAM>(&volume),
                                SMTO_ABORTIFHUNG, kPerWindowTimeoutMs, &result);
}

}  // namespace jmsim
