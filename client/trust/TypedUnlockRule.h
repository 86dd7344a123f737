#pragma once
// How often the password is typed although a sealed copy exists: once every 30 days of
// automatic unlocks, so that the owner does not forget it and lose the drive with the copy
// (a reinstalled system, another account). A pure rule over the clock's figures.

#include "client/trust/TrustClock.h"

#include <cstdint>

namespace trust {

inline constexpr std::uint64_t kTypedUnlockIntervalDays = 30;

// Whether the owner is asked to type the password instead of an automatic unlock: 30 days or
// more since the last typed unlock, or a clock behind that time (set back: the interval could
// otherwise be stretched at will).
[[nodiscard]] constexpr bool TypedUnlockDue(std::uint64_t lastTypedUnlock, std::uint64_t now) noexcept {
    if (now < lastTypedUnlock) {
        return true;
    }
    return now - lastTypedUnlock >= kTypedUnlockIntervalDays * kClockUnitsPerDay;
}

}  // namespace trust
