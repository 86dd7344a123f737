#pragma once
// The names of the SDK's entries, taken from the header's one list.

#include <string_view>

namespace jmsim {

[[nodiscard]] bool IsEntryName(std::string_view name) noexcept;

}  // namespace jmsim
