#pragma once
// The chip's restart (JMChipRstEx), the one way the client makes a drive detach and come back:
// after a password is set or removed, a lock, and a reset's erase and new layout.

#include "client/drives/DriveTarget.h"
#include "common/SdkBinding.h"

// True when the chip took the restart: the drive detaches now and attaches again.
[[nodiscard]] bool RestartChip(const sdk::EntryTable& entries, const DriveManager::PathBuffer& path);
