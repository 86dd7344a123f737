#pragma once
// Which unit of a fresh listing is the drive a reset job started on: the job knows the drive by
// its identity key and the path it had; after the chip reset it may come back under another
// path, or another drive may stand where it stood.

#include "common/DriveRecord.h"

#include <optional>
#include <string>
#include <vector>

// `paths` holds the listing's path per record index. A record whose identity key equals
// `key` and whose path equals `formerPath` is the drive; otherwise the disk unit with that key
// (the first record with it when no disk unit has it). Nothing when no record has the key, the
// key is empty, or two disk units report it and neither has the former path.
[[nodiscard]] std::optional<std::string> FindReturnedDrive(const DriveRecordList& records,
                                                           const std::vector<std::string>& paths,
                                                           const std::string& key, const std::string& formerPath);
