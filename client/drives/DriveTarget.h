#pragma once
// The drive an operation acts on, copied when the operation starts: its path as the listing
// had it and its identity key. Later listings rewrite the manager's path table; a copy stays.

#include "common/DriveManager.h"

#include <string>

struct DriveTarget {
    DriveManager::PathBuffer path;
    std::string key;

    [[nodiscard]] bool empty() const noexcept { return path.bytes[0] == '\0'; }
};
