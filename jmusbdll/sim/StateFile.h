#pragma once
// The text form of the shared state: a header line, then one block of "key value" lines per
// drive, from "drive SERIAL" to "end", then a trailer with the number of drives. A text is
// trusted only whole: trailer present and matching, serials unique, texts within the SDK's
// buffers, the emulator's own iteration count. A delay outside 1..kMaxDelayMs is read as none.

#include "SimDrive.h"

#include <string>
#include <string_view>

namespace jmsim {

[[nodiscard]] std::string SerializeState(const SimState& state);

// False for a text that is not a state file; `state` is then left empty.
[[nodiscard]] bool ParseState(std::string_view text, SimState& state);

}  // namespace jmsim
