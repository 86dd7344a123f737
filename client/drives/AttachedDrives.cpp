#include "client/drives/AttachedDrives.h"

#include "client/drives/CapacityFigures.h"
#include "client/drives/VolumeSpace.h"
#include "client/drives/DriveSession.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

bool IsLetter(char character) noexcept { return (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z'); }

char Upper(char character) noexcept {
    return character >= 'a' && character <= 'z' ? static_cast<char>(character - 'a' + 'A') : character;
}

void MeasureSpace(const std::string& letters, AttachedDrive& drive) {
    VolumeSpace space;
    // A failed query leaves spaceKnown false, which lets the caller try a further disk unit of the
    // group.
    if (QueryVolumeSpace(letters, space)) {
        drive.spaceKnown = true;
        drive.totalBytes = static_cast<std::int64_t>(space.totalBytes);
        drive.freeBytes = static_cast<std::int64_t>(space.freeBytes);
    }
}

// A letter as a person names it: "E", "E:" or "E:\"; 0 for anything else.
char NamedLetter(const std::wstring& name) noexcept {
    // The 0x7F test has to precede the cast: U+0145 cut to one byte would be 0x45 and pass as "E".
    if (name.empty() || name.size() > 3 || name[0] > 0x7F || !IsLetter(static_cast<char>(name[0]))) {
        return 0;
    }
    if (name.size() >= 2 && name[1] != L':') {
        return 0;
    }
    if (name.size() == 3 && name[2] != L'\\') {
        return 0;
    }
    return Upper(static_cast<char>(name[0]));
}

bool SameKey(const std::string& key, const std::wstring& name) noexcept {
    // A drive without a key matches no name, not even an empty one.
    if (key.empty() || key.size() != name.size()) {
        return false;
    }
    for (std::size_t i = 0; i < key.size(); ++i) {
        // Case is ignored, so "ab12" finds "AB12"; characters beyond ASCII are rejected before the
        // narrowing cast.
        if (name[i] > 0x7F || Upper(key[i]) != Upper(static_cast<char>(name[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool NamesIdentityKey(const std::string& key, const std::wstring& name) noexcept { return SameKey(key, name); }

// Returns groups of positions in `units`, with the leading unit first. The first pass starts a
// group for each disk unit and lets CD-ROM units join earlier ones; the second handles CD-ROM
// units listed before their disk unit.
std::vector<UnitGroup> GroupUnits(const std::vector<ListedUnit>& units) {
    std::vector<UnitGroup> groups;
    // Runs parallel to `groups` during the first pass, so both must grow together. The second pass
    // erases from `groups` alone and must not use it.
    std::vector<bool> hasCdUnit;
    for (std::size_t position = 0; position < units.size(); ++position) {
        const ListedUnit& unit = units[position];
        if (unit.key.empty()) {
            // Without a key a unit cannot be paired, so it is left out, and no drive is listed for
            // it.
            continue;
        }
        if (!unit.diskUnit) {
            bool joined = false;
            // Searches backwards so that a CD-ROM unit joins the nearest earlier group with its
            // key. With two drives of equal key listed as disk, CD, disk, CD, the groups are {0,1}
            // and {2,3}.
            for (std::size_t group = groups.size(); group-- > 0;) {
                if (units[groups[group].units.front()].key == unit.key && !hasCdUnit[group]) {
                    groups[group].units.push_back(position);
                    hasCdUnit[group] = true;
                    joined = true;
                    break;
                }
            }
            if (joined) {
                continue;
            }
        }
        groups.push_back(UnitGroup{{position}});
        // A CD-ROM unit that starts a group marks it as taken, so a second one with the same key
        // starts its own.
        hasCdUnit.push_back(!unit.diskUnit);
    }
    // A drive whose CD-ROM unit came first: its disk unit joins it and leads.
    for (std::size_t group = 0; group < groups.size(); ++group) {
        const std::size_t first = groups[group].units.front();
        // Leaves only groups made of a lone CD-ROM unit to be completed.
        if (units[first].diskUnit || groups[group].units.size() > 1) {
            continue;
        }
        for (std::size_t later = group + 1; later < groups.size(); ++later) {
            const std::size_t disk = groups[later].units.front();
            if (groups[later].units.size() == 1 && units[disk].diskUnit && units[disk].key == units[first].key) {
                // Inserted at the front because the first unit supplies the drive's key and path:
                // CD at 0 and disk at 1 become {1,0}.
                groups[group].units.insert(groups[group].units.begin(), disk);
                // The erased group lies behind the current one, so the outer index stays valid;
                // the break ends the search after one disk unit.
                groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(later));
                break;
            }
        }
    }
    return groups;
}

namespace {

struct PathTable {
    char paths[jmusb::kPathTableEntries][jmusb::kPathBytes] = {};
};

DriveManager::PathBuffer PathOf(const std::string& path) {
    DriveManager::PathBuffer buffer;
    // Cuts an overlong path to leave one byte over. copy() writes no terminator, so the buffer has
    // to start out zeroed.
    path.copy(buffer.bytes, std::min(path.size(), sizeof buffer.bytes - 1));
    return buffer;
}

}  // namespace

std::vector<AttachedDrive> ListAttachedDrives(const DriveManager& manager) {
    auto table = std::make_unique<PathTable>();
    DriveRecordList records;
    manager.EnumerateInto(table->paths, records);
    std::vector<ListedUnit> units;
    for (const DriveRecord& record : records) {
        ListedUnit unit;
        unit.key = IdentityKey(record.description);
        // An index outside the table leaves the path empty instead of reading beyond the table;
        // the unit itself is still listed.
        if (record.index >= 0 && record.index < jmusb::kPathTableEntries) {
            unit.path.assign(table->paths[record.index], strnlen(table->paths[record.index], jmusb::kPathBytes - 1));
        }
        unit.letters = LetterCopy(record.letters);
        unit.diskUnit = record.shortTail;
        units.push_back(std::move(unit));
    }
    std::vector<AttachedDrive> drives;
    for (const UnitGroup& group : GroupUnits(units)) {
        AttachedDrive drive;
        const ListedUnit& lead = units[group.units.front()];
        drive.target.key = lead.key;
        drive.target.path = PathOf(lead.path);
        // Asked once for each group, through the leading unit's path.
        drive.state = manager.SecurityStateOf(drive.target.path);
        for (const std::size_t position : group.units) {
            const ListedUnit& unit = units[position];
            for (const char letter : unit.letters) {
                // Letters of all units in the group are merged in upper case, without repeats and
                // without characters that are not letters.
                if (!IsLetter(letter) || drive.letters.find(Upper(letter)) != std::string::npos) {
                    continue;
                }
                drive.letters.push_back(Upper(letter));
                // A CD-ROM unit's letter goes into `letters` but not here, so the two lists can
                // differ.
                if (unit.diskUnit) {
                    drive.dataLetters.push_back(Upper(letter));
                }
                const char root[] = {Upper(letter), ':', '\\', '\0'};
                if (::GetDriveTypeA(root) == DRIVE_CDROM) {
                    drive.cdromSeen = true;
                }
            }
            // The first disk unit that can be measured supplies the figures; later ones do not
            // overwrite them.
            if (unit.diskUnit && !drive.spaceKnown) {
                MeasureSpace(unit.letters, drive);  // the disk unit's volume
            }
        }
        drives.push_back(std::move(drive));
    }
    return drives;
}

std::size_t CountWithKey(const std::vector<AttachedDrive>& drives, const std::string& key) {
    std::size_t count = 0;
    for (const AttachedDrive& drive : drives) {
        count += drive.target.key == key ? 1 : 0;
    }
    return count;
}

// Finds a known drive again in a newer or different list: a match of key and path wins at once,
// and the key alone is the fallback.
const AttachedDrive* FindNamedDrive(const std::vector<AttachedDrive>& drives, const DriveTarget& target) {
    if (target.key.empty()) {
        return nullptr;
    }
    const AttachedDrive* sameKey = nullptr;
    std::size_t withKey = 0;
    for (const AttachedDrive& drive : drives) {
        if (drive.target.key != target.key) {
            continue;
        }
        if (std::strncmp(drive.target.path.bytes, target.path.bytes, sizeof target.path.bytes) == 0) {
            return &drive;
        }
        sameKey = &drive;
        ++withKey;
    }
    // With two drives of the same key and neither on the given path, nothing is returned, since
    // picking one would be a guess.
    return withKey == 1 ? sameKey : nullptr;
}

DriveChoice ChooseDrive(const std::vector<AttachedDrive>& drives, const std::wstring& name) {
    DriveChoice choice;
    if (drives.empty()) {
        choice.outcome = DriveChoice::Outcome::NoDrive;
        return choice;
    }
    if (name.empty()) {
        // An empty name is enough while a single drive is attached; with two or more the caller
        // has to name one.
        choice.outcome = drives.size() == 1 ? DriveChoice::Outcome::Chosen : DriveChoice::Outcome::SeveralDrives;
        return choice;
    }
    const char letter = NamedLetter(name);
    for (std::size_t position = 0; position < drives.size(); ++position) {
        const AttachedDrive& drive = drives[position];
        // A name that reads as a letter is a letter only: a drive whose identity key happened to
        // read "F:" must not receive what was meant for the volume F:.
        const bool named = letter != 0 ? drive.letters.find(letter) != std::string::npos : SameKey(drive.target.key, name);
        if (named) {
            // Only a key can be ambiguous here: if two drives share it, the outcome is
            // SameKeyTwice and the position is that of the first.
            const bool ambiguous = letter == 0 && CountWithKey(drives, drive.target.key) > 1;
            choice.outcome = ambiguous ? DriveChoice::Outcome::SameKeyTwice : DriveChoice::Outcome::Chosen;
            choice.position = position;
            return choice;
        }
    }
    choice.outcome = DriveChoice::Outcome::NoSuchDrive;
    return choice;
}

const char* StateName(SecurityState state) noexcept {
    switch (state) {
        case SecurityState::NoPassword: return "no-password";
        case SecurityState::Unlocked: return "unlocked";
        case SecurityState::Locked: return "locked";
        // Both states in which the drive's condition could not be learned are reported as
        // "unknown".
        case SecurityState::UnrecognizedReply:
        case SecurityState::QueryFailed: break;
    }
    return "unknown";
}
