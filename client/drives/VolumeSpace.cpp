/*
 * Asks Windows for the size and free space of the volume at the first of the given letters, and
 * writes to the caller's structure only when the query succeeds.
 */
#include "client/drives/VolumeSpace.h"

#include <windows.h>

bool QueryVolumeSpace(const std::string& letters, VolumeSpace& space) {
    if (letters.empty() || letters.front() == '\0') {
        return false;
    }
    const std::string root = std::string(1, letters.front()) + ":\\";
    ULARGE_INTEGER availableToCaller{};
    ULARGE_INTEGER total{};
    ULARGE_INTEGER totalFree{};
    if (!::GetDiskFreeSpaceExA(root.c_str(), &availableToCaller, &total, &totalFree)) {
        return false;
    }
    space.totalBytes = total.QuadPart;
    // The free space of the whole volume, which can exceed what quotas leave to the caller.
    space.freeBytes = totalFree.QuadPart;
    return true;
}
