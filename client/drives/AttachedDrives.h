#pragma once
// The attached drives of the brand, as one listing sees them: one entry per drive (its disk and
// CD-ROM units together), each with its lock state, letters and space. Every front end and every
// operation reads the drives through it, on whatever thread it runs: the listing uses a path
// table of its own.

#include "client/drives/DriveTarget.h"
#include "common/DriveManager.h"

#include <cstdint>
#include <string>
#include <vector>

struct AttachedDrive {
    DriveTarget target;        // the disk unit (the first unit when the drive lists no disk unit)
    std::string letters;       // every letter of the drive's units, "EF"
    std::string dataLetters;   // the letters of the disk unit alone, "E"
    SecurityState state = SecurityState::QueryFailed;
    bool spaceKnown = false;   // the disk unit's volume answered
    std::int64_t totalBytes = 0;
    std::int64_t freeBytes = 0;
    bool cdromSeen = false;    // one of this drive's letters is a CD-ROM volume
};

// A state the drive could not tell: neither the state an action needs nor another.
[[nodiscard]] constexpr bool StateUnknown(SecurityState state) noexcept {
    return state == SecurityState::QueryFailed || state == SecurityState::UnrecognizedReply;
}

// How a listing's units make drives: a disk unit starts a drive; a CD-ROM unit joins the last
// drive with its identity key that has no CD-ROM unit yet, or starts one. Two drives that report
// one identity key stay two entries. Units without an identity key are left out: nothing could
// name them, nor find them again after a restart.
struct ListedUnit {
    std::string key;
    std::string path;
    std::string letters;
    bool diskUnit = false;
};
struct UnitGroup {
    std::vector<std::size_t> units;  // positions in the listing, disk unit first when there is one
};
[[nodiscard]] std::vector<UnitGroup> GroupUnits(const std::vector<ListedUnit>& units);

// One listing: the drives in the order of their first unit, each with its state and space.
[[nodiscard]] std::vector<AttachedDrive> ListAttachedDrives(const DriveManager& manager);

// Whether a person's name for a drive is this identity key in full, in either letter case.
[[nodiscard]] bool NamesIdentityKey(const std::string& key, const std::wstring& name) noexcept;

// How many of the drives report this identity key.
[[nodiscard]] std::size_t CountWithKey(const std::vector<AttachedDrive>& drives, const std::string& key);

// The drive an action names, as a fresh listing has it: the unit with the target's path and key,
// or, when that path is not listed, the one drive with the key (a drive plugged back comes under
// another path). Null when the drive is not attached, or when only the key could find it and
// two drives report it.
[[nodiscard]] const AttachedDrive* FindNamedDrive(const std::vector<AttachedDrive>& drives, const DriveTarget& target);

struct DriveChoice {
    enum class Outcome {
        Chosen,
        NoDrive,        // nothing attached
        NoSuchDrive,    // nothing with that letter or key
        SeveralDrives,  // no name given, and more than one drive attached
        SameKeyTwice,   // named by an identity key that two attached drives report
    };
    Outcome outcome = Outcome::NoDrive;
    std::size_t position = 0;  // Chosen: the drive's place in the list
};

// `name` is a letter ("E:", "e", "E:\") or an identity key (letters compared without case), or
// empty for the one attached drive. A letter names the drive whose unit has it, whatever key it
// reports; a key two drives report names neither.
[[nodiscard]] DriveChoice ChooseDrive(const std::vector<AttachedDrive>& drives, const std::wstring& name);

// The lock state's name in the JSON form: "no-password", "unlocked", "locked", "unknown".
[[nodiscard]] const char* StateName(SecurityState state) noexcept;
