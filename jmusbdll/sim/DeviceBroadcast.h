#pragma once
// WM_DEVICECHANGE broadcasts to the top-level windows, as Windows sends them when volumes come
// and go.

#include "SimDrive.h"

#include <cstdint>

namespace jmsim {

enum class DeviceEvent { Arrival, RemoveComplete };

// The volume bits (bit 0 = A) of the drive's units.
[[nodiscard]] std::uint32_t UnitMask(const SimDrive& drive) noexcept;

// The volume bit of the drive's disk unit alone (0 without a disk letter): the volume a lock hides.
[[nodiscard]] std::uint32_t DiskUnitMask(const SimDrive& drive) noexcept;

// Sends the event to every top-level window and returns when each has handled it or timed out.
// Never call it while holding the state's lock: receivers read the state.
void BroadcastDeviceChange(DeviceEvent event, std::uint32_t unitMask) noexcept;

}  // namespace jmsim
