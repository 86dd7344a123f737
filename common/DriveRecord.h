#pragma once

#include <string>
#include <vector>

// One attached drive of the brand, as one listing saw it.
struct DriveRecord {
    int index = 0;             // entry of the manager's path table; valid until the next Enumerate
    std::string description;   // "path\t << letters >>\n", at most 89 characters
    std::string letters;       // drive letters as the SDK reported them, at most 25 characters
    bool shortTail = false;    // the path's next-to-last character is a backslash (the disk unit)
};

using DriveRecordList = std::vector<DriveRecord>;

// Whether an SDK path names a disk unit: its next-to-last character is a backslash (false for
// paths shorter than two characters). A drive's CD-ROM unit has a longer tail.
[[nodiscard]] bool HasShortTail(const char* path) noexcept;

enum class SecurityState : int {
    NoPassword = 1,
    Unlocked = 2,
    Locked = 3,
    UnrecognizedReply = -1,
    QueryFailed = -2,
};
