// The reset's last two steps on the drive: a new partition and a new exFAT volume.

#include "client/reset/FormatPrompt.h"
#include "common/DriveManager.h"

namespace {

constexpr const char* kFileSystem = "exFAT";
constexpr const char* kVolumeLabel = "VELQUORA";

}  // namespace

int DriveManager::PartitionDrive(const PathBuffer& path) {
    const sdk::EntryTable* sdkEntries = entries();
    if (sdkEntries == nullptr) {
        return 0;
    }
    PathBuffer target = path;
    if (sdkEntries->AP_DiskPartition(target.bytes, 0) == 0) {
        return 0;
    }
    // One look at once for a prompt that is up already, then the loop for one that comes later.
    (void)CloseFormatPrompt();
    (void)DismissFormatPrompt();
    return 1;
}

int DriveManager::PartitionDrive(int index) { return PartitionDrive(CopyPath(index)); }

int DriveManager::FormatDrive(const PathBuffer& path) {
    const sdk::EntryTable* sdkEntries = entries();
    if (sdkEntries == nullptr) {
        return 0;
    }
    PathBuffer target = path;
    if (sdkEntries->AP_FormatDisk(target.bytes, kFileSystem, kVolumeLabel, 0, 1) == 0) {
        return 0;
    }
    (void)DismissFormatPrompt();
    return 1;
}

int DriveManager::FormatDrive(int index) { return FormatDrive(CopyPath(index)); }
