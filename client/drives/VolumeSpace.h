#pragma once
// The space of a drive's volume, as the capacity view and the console tool show it.

#include <cstdint>
#include <string>

struct VolumeSpace {
    std::uint64_t totalBytes = 0;
    std::uint64_t freeBytes = 0;  // of the whole volume, not the caller's quota
};

// The volume behind the first of `letters`. False without a letter (an empty path would ask
// about the current folder's volume instead) or when the system does not answer.
[[nodiscard]] bool QueryVolumeSpace(const std::string& letters, VolumeSpace& space);
