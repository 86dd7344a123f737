#include "client/drives/ReturnedDrive.h"

#include "client/drives/DriveSession.h"

std::optional<std::string> FindReturnedDrive(const DriveRecordList& records, const std::vector<std::string>& paths,
                                             const std::string& key, const std::string& formerPath) {
    if (key.empty()) {
        return std::nullopt;
    }
    std::optional<std::string> sameKey;
    std::size_t diskUnitsWithKey = 0;
    for (const DriveRecord& record : records) {
        if (record.index < 0 || static_cast<std::size_t>(record.index) >= paths.size() ||
            IdentityKey(record.description) != key) {
            continue;
        }
        const std::string& path = paths[static_cast<std::size_t>(record.index)];
        if (path == formerPath) {
            return path;
        }
        if (record.shortTail) {
            ++diskUnitsWithKey;
        }
        if (!sameKey || (record.shortTail && diskUnitsWithKey == 1)) {
            sameKey = path;
        }
    }
    // Two drives report the key and neither stands where the drive stood: which one is the
    // drive cannot be told, and guessing could erase the other.
    if (diskUnitsWithKey > 1) {
        return std::nullopt;
    }
    return sameKey;
}
