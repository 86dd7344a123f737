#pragma once
// The reset's last two steps on a drive, apart from any window: a new partition, then an exFAT
// volume labelled "VELQUORA"; each closes the system's format prompt that the new volume brings.

#include "common/DriveManager.h"
#include "common/SdkBinding.h"

// AP_DiskPartition(path, 0), then the prompt closed. 1 when the SDK step succeeded (prompt
// found or not), 0 when it failed.
[[nodiscard]] int PartitionDrive(const sdk::EntryTable& entries, const DriveManager::PathBuffer& path);
// AP_FormatDisk(path, "exFAT", "VELQUORA", 0, 1), then the prompt closed. 1 or 0 as above.
[[nodiscard]] int FormatDrive(const sdk::EntryTable& entries, const DriveManager::PathBuffer& path);
