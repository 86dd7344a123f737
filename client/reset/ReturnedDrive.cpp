/*
 * Finds the current path of the drive with a given identity key, preferring the path it had before
 * to the first other match.
 */
#include "client/reset/ReturnedDrive.h"

#include "client/window/DriveSession.h"

std::optional<std::string> FindReturnedDrive(const DriveRecordList& records, const std::vector<std::string>& paths,
                                             const std::string& key, const std::string& formerPath) {
    if (key.empty()) {
        return std::nullopt;
    }
    std::optional<std::string> sameKey;
    for (const DriveRecord& record : records) {
        // The index is checked first because it selects the entry in `paths` below.
        if (record.index < 0 || static_cast<std::size_t>(record.index) >= paths.size() ||
            IdentityKey(record.description) != key) {
            continue;
        }
        const std::string& path = paths[static_cast<std::size_t>(record.index)];
        if (path == formerPath) {
            return path;
        }
        // The search goes on after a first match, since a later record may still have the former
        // path.
        if (!sameKey) {
            sameKey = path;
        }
    }
    return sameKey;
}
