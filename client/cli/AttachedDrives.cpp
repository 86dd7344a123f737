/*
 * Builds the list of attached drives from the drive manager's records and finds in it the one a
 * person named. Records with the same identity key are folded into one entry: the first gives the
 * target and the lock state, and each record with that key may add letters and space. Choosing
 * works on the finished list alone and doesn't ask the manager again, so the position it returns
 * is meaningful only for the list it was given.
 */
#include "client/cli/AttachedDrives.h"

#include "client/drives/CapacityFigures.h"
#include "client/drives/VolumeSpace.h"
#include "client/window/DriveSession.h"

#include <windows.h>

namespace {

// Plain ranges keep the test to ASCII and independent of the locale, which also keeps negative
// char values out.
bool IsLetter(char character) noexcept { return (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z'); }

char Upper(char character) noexcept {
    return character >= 'a' && character <= 'z' ? static_cast<char>(character - 'a' + 'A') : character;
}

// On failure the entry stays untouched with spaceKnown false, so a later record of the same drive
// may still supply the figures.
void MeasureSpace(const std::string& letters, AttachedDrive& drive) {
    VolumeSpace space;
    if (QueryVolumeSpace(letters, space)) {
        drive.spaceKnown = true;
        drive.totalBytes = static_cast<std::int64_t>(space.totalBytes);
        drive.freeBytes = static_cast<std::int64_t>(space.freeBytes);
    }
}

// A letter as a person names it: "E", "E:" or "E:\"; 0 for anything else.
char NamedLetter(const std::wstring& name) noexcept {
    // The 0x7F test must come before the cast: U+0145 cut down to a char would be 0x45 and pass
    // for "E".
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

// An empty key matches nothing, and neither does a name with a character beyond ASCII, which the
// cast would otherwise cut into some other letter.
bool SameKey(const std::string& key, const std::wstring& name) noexcept {
    if (key.empty() || key.size() != name.size()) {
        return false;
    }
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (name[i] > 0x7F || Upper(key[i]) != Upper(static_cast<char>(name[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::vector<AttachedDrive> ListAttachedDrives(DriveManager& manager) {
    std::vector<AttachedDrive> drives;
    DriveRecordList records;
    manager.Enumerate(records);
    for (const DriveRecord& record : records) {
        const std::string key = IdentityKey(record.description);
        if (key.empty()) {
            continue;  // no identity: nothing could name it, nor find it again after a restart
        }
        // The entry is looked up afresh for each record because emplace_back may move the earlier
        // entries, which would leave a pointer kept from the previous round dangling.
        AttachedDrive* drive = nullptr;
        for (AttachedDrive& known : drives) {
            if (known.target.key == key) {
                drive = &known;
            }
        }
        if (drive == nullptr) {
            drives.emplace_back();
            drive = &drives.back();
            drive->target.key = key;
            drive->target.path = manager.CopyPath(record.index);
            drive->state = manager.GetSecurityState(record.index);
        }
        const std::string letters = LetterCopy(record.letters);
        for (char letter : letters) {
            // Letters are stored in upper case and once each, which lets ChooseDrive compare them
            // directly with the upper-case result of NamedLetter.
            if (IsLetter(letter) && drive->letters.find(Upper(letter)) == std::string::npos) {
                drive->letters.push_back(Upper(letter));
                // GetDriveTypeA expects a root with its backslash, such as "E:\", hence the
                // terminated four-character array.
                const char root[] = {Upper(letter), ':', '\\', '\0'};
                if (::GetDriveTypeA(root) == DRIVE_CDROM) {
                    drive->cdromSeen = true;
                }
            }
        }
        if (record.shortTail && !drive->spaceKnown) {
            MeasureSpace(letters, *drive);  // the disk unit's volume
        }
    }
    return drives;
}

DriveChoice ChooseDrive(const std::vector<AttachedDrive>& drives, const std::wstring& name) {
    DriveChoice choice;
    if (drives.empty()) {
        choice.outcome = DriveChoice::Outcome::NoDrive;
        return choice;
    }
    if (name.empty()) {
        // With a single drive the position keeps its default 0, which is that drive's place.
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
            choice.outcome = DriveChoice::Outcome::Chosen;
            choice.position = position;
            return choice;
        }
    }
    choice.outcome = DriveChoice::Outcome::NoSuchDrive;
    return choice;
}

// The switch has no default, so the two failure states leave it by break and share "unknown" with
// a value outside the enumerators.
const char* StateName(SecurityState state) noexcept {
    switch (state) {
        case SecurityState::NoPassword: return "no-password";
        case SecurityState::Unlocked: return "unlocked";
        case SecurityState::Locked: return "locked";
        case SecurityState::UnrecognizedReply:
        case SecurityState::QueryFailed: break;
    }
    return "unknown";
}
