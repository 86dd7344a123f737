#pragma once
// The chip reset: the drive detaches at once and attaches again about a second later. The
// broadcasts and the re-attach run on a thread of this library, never inside the caller's call,
// so a window that resets a drive is not re-entered by the events of that reset.

#include "sim/SimDrive.h"

#include <memory>
#include <string>

namespace jmsim {
class StateStore;
}

namespace jmdll {

inline constexpr unsigned kReattachDelayMs = 1000;

// A reset whose process ended before the drive came back is finished by the next process that
// looks at the drive, once this much time has passed.
inline constexpr unsigned kStaleResetMs = 5000;

// Detaches the drive (a drive with a password locks) and starts the thread that announces the
// removal, waits and attaches the drive again. False when the drive is unknown or detached.
[[nodiscard]] bool ResetChip(const std::shared_ptr<jmsim::StateStore>& store, const std::string& serial);

// Attaches again, on a thread, every drive of `state` whose reset was left unfinished.
void FinishStaleResets(const std::shared_ptr<jmsim::StateStore>& store, const jmsim::SimState& state);

}  // namespace jmdll
