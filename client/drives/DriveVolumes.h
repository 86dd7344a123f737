#pragma once
// The volumes of one drive as the system shows them now: each letter of its units, whether it is
// the data volume of the disk unit or the CD unit's, and what is mounted there.

#include "client/drives/AttachedDrives.h"

#include <cstdint>
#include <string>
#include <vector>

enum class VolumeKind { Data, Cd };

struct DriveVolume {
    char letter = 0;
    VolumeKind kind = VolumeKind::Data;
    bool mounted = false;     // the system answered for the letter's root (not while locked)
    std::wstring fileSystem;  // "exFAT", "CDFS" ...; empty when not mounted
    std::wstring label;
    bool spaceKnown = false;
    std::uint64_t totalBytes = 0;
    std::uint64_t freeBytes = 0;  // of the whole volume, not the caller's quota
};

// One entry per letter of the drive, in its letters' order: the disk unit's letters are Data,
// the others Cd.
[[nodiscard]] std::vector<DriveVolume> ReadDriveVolumes(const AttachedDrive& drive);
