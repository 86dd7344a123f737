#pragma once
// The time the trusted-password rules read: system time as FILETIME units (100 ns since 1601,
// UTC). A seam, so that tests can move a month on.

#include <windows.h>

#include <cstdint>
#include <memory>

namespace trust {

class TrustClock {
public:
    virtual ~TrustClock() = default;
    [[nodiscard]] virtual std::uint64_t Now() const = 0;
};

class SystemTrustClock final : public TrustClock {
public:
    [[nodiscard]] std::uint64_t Now() const override {
        FILETIME now{};
        ::GetSystemTimeAsFileTime(&now);
        return (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    }
};

inline constexpr std::uint64_t kClockUnitsPerDay = 24ULL * 60 * 60 * 10'000'000;

}  // namespace trust
