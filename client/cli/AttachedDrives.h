#pragma once
// The attached drives of the brand as the tool shows and names them: one entry per drive (its
// disk and CD-ROM units together), found by letter or identity key the way a person names it.

#include "client/drives/DriveTarget.h"
#include "common/DriveManager.h"

#include <cstdint>
#include <string>
#include <vector>

struct AttachedDrive {
    DriveTarget target;        // the first unit listed with the key, as the window selects it
    std::string letters;       // every letter of the drive's units, "EF"
    SecurityState state = SecurityState::QueryFailed;
    bool spaceKnown = false;   // the disk unit's volume answered
    std::int64_t totalBytes = 0;
    std::int64_t freeBytes = 0;
    bool cdromSeen = false;    // one of the letters is a CD-ROM volume
};

// One listing: the drives in the order of their first unit, each with its state and space.
[[nodiscard]] std::vector<AttachedDrive> ListAttachedDrives(DriveManager& manager);

struct DriveChoice {
    enum class Outcome {
        Chosen,
        NoDrive,        // nothing attached
        NoSuchDrive,    // nothing with that letter or key
        SeveralDrives,  // no name given, and more than one drive attached
    };
    Outcome outcome = Outcome::NoDrive;
    std::size_t position = 0;  // Chosen: the drive's place in the list
};

// `name` is a letter ("E:", "e", "E:\") or an identity key (letters compared without case), or
// empty for the one attached drive.
[[nodiscard]] DriveChoice ChooseDrive(const std::vector<AttachedDrive>& drives, const std::wstring& name);

// The lock state's name in the JSON form: "no-password", "unlocked", "locked", "unknown".
[[nodiscard]] const char* StateName(SecurityState state) noexcept;
