#include "client/operations/DrivePreparation.h"

#include "client/volumes/FormatPrompt.h"

namespace {

constexpr const char* kFileSystem = "exFAT";
constexpr const char* kVolumeLabel = "VELQUORA";

}  // namespace

int PartitionDrive(const sdk::EntryTable& entries, const DriveManager::PathBuffer& path) {
    DriveManager::PathBuffer target = path;
    if (entries.AP_DiskPartition(target.bytes, 0) == 0) {
        return 0;
    }
    // One look at once for a prompt that is up already, then the loop for one that comes later.
    (void)CloseFormatPrompt();
    (void)DismissFormatPrompt();
    return 1;
}

int FormatDrive(const sdk::EntryTable& entries, const DriveManager::PathBuffer& path) {
    DriveManager::PathBuffer target = path;
    if (entries.AP_FormatDisk(target.bytes, kFileSystem, kVolumeLabel, 0, 1) == 0) {
        return 0;
    }
    (void)DismissFormatPrompt();
    return 1;
}
