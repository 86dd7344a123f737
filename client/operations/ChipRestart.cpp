#include "client/operations/ChipRestart.h"

bool RestartChip(const sdk::EntryTable& entries, const DriveManager::PathBuffer& path) {
    DriveManager::PathBuffer copy = path;  // the library takes a buffer it may write
    return entries.JMChipRstEx(copy.bytes) != 0;
}
