#pragma once
// Byte counts as the texts the capacity view shows.

#include "duilib/Core/UIString.h"

#include <cstdint>

// "%.2lf%s" of the count in units of 2^30 ("GB"), 2^20 ("MB") or 2^10 ("KB"), chosen by strict
// thresholds; a count up to 1024 bytes gives "0.00" without a unit.
[[nodiscard]] DuiLib::CDuiString FormatSize(std::int64_t bytes);
