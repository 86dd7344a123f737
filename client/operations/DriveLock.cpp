#include "client/operations/DriveLock.h"

#include "client/operations/ChipRestart.h"

#include <JMUsbDll.h>

#include <memory>
#include <vector>

bool MeansVolumeInUse(DWORD error) noexcept {
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

bool DriveLetters(const sdk::EntryTable& entries, const DriveTarget& drive, std::string& letters) {
    letters.clear();
    DriveManager::PathBuffer path = drive.path;  // the SDK takes non-constant buffers
    char reported[jmusb::kLettersBytes] = {};
    if (entries.JMGetDiskLetterEx(path.bytes, reported) != 1) {
        return false;
    }
    reported[jmusb::kLettersBytes - 1] = '\0';
    for (const char* at = reported; *at != '\0'; ++at) {
        char letter = *at;
        if (letter >= 'a' && letter <= 'z') {
            letter = static_cast<char>(letter - 'a' + 'A');
        }
        if (letter >= 'A' && letter <= 'Z' && letters.find(letter) == std::string::npos) {
            letters.push_back(letter);
        }
    }
    return true;
}

namespace {

DriveLockResult Refusal(DriveLockOutcome outcome, char letter, DWORD error) {
    DriveLockResult result;
    result.outcome = outcome;
    result.letter = letter;
    result.error = error;
    return result;
}

// A volume in use: nothing is reset, and the programs holding it are named where the system
// tells. Called with none of the lock's own handles open.
DriveLockResult InUseRefusal(VolumeAccess& volumes, char letter, DWORD error, std::string dismountedInUse) {
    DriveLockResult result = Refusal(DriveLockOutcome::VolumeInUse, letter, error);
    result.dismountedInUse = std::move(dismountedInUse);
    result.holdersKnown = volumes.Holders(letter, result.holders);
    return result;
}

}  // namespace

DriveLockResult LockDrive(const sdk::EntryTable& entries, const DriveTarget& drive, VolumeAccess& volumes,
                          LockForm form) {
    std::string letters;
    if (drive.empty() || !HasShortTail(drive.path.bytes) || !DriveLetters(entries, drive, letters)) {
        // Without the disk unit's letters the volumes that hold data are unknown (a CD-ROM unit's
        // letters are not theirs): nothing may be reset under them.
        return Refusal(DriveLockOutcome::VolumeUnavailable, 0, ERROR_NOT_FOUND);
    }

    // Held until the chip reset has run; on any early return they close here, which unlocks them.
    std::vector<std::unique_ptr<OpenVolume>> held;
    held.reserve(letters.size());
    std::string notDismounted;
    std::string dismountedInUse;
    // Every refusal after a forced dismount says so: those programs lost their open files.
    const auto refuse = [&dismountedInUse](DriveLockOutcome outcome, char letter, DWORD error) {
        DriveLockResult result = Refusal(outcome, letter, error);
        result.dismountedInUse = dismountedInUse;
        return result;
    };
    for (const char letter : letters) {
        std::unique_ptr<OpenVolume> volume;
        if (const DWORD error = volumes.Open(letter, volume); error != ERROR_SUCCESS || !volume) {
            const DWORD reported = error != ERROR_SUCCESS ? error : ERROR_INVALID_HANDLE;
            // A volume somebody opened without sharing it is in use; any other failure leaves
            // the volume unknown.
            if (reported != ERROR_SHARING_VIOLATION) {
                return refuse(DriveLockOutcome::VolumeUnavailable, letter, reported);
            }
            held.clear();
            return InUseRefusal(volumes, letter, reported, dismountedInUse);
        }
        DWORD locked = volume->Lock();
        if (locked != ERROR_SUCCESS && MeansVolumeInUse(locked) && form == LockForm::Forced) {
            // What the system had accepted reaches the disk before the open files are cut off.
            if (const DWORD error = volume->Flush(); error != ERROR_SUCCESS) {
                return refuse(DriveLockOutcome::VolumeUnavailable, letter, error);
            }
            // A refused dismount is not the end: the lock asked again decides whether the
            // volume is this handle's alone now.
            (void)volume->Dismount();
            dismountedInUse.push_back(letter);
            locked = volume->Lock();
        }
        if (locked != ERROR_SUCCESS) {
            if (!MeansVolumeInUse(locked)) {
                return refuse(DriveLockOutcome::VolumeUnavailable, letter, locked);
            }
            volume.reset();  // the lock's own handles are not among the holders
            held.clear();
            return InUseRefusal(volumes, letter, locked, dismountedInUse);
        }
        if (const DWORD error = volume->Flush(); error != ERROR_SUCCESS) {
            return refuse(DriveLockOutcome::VolumeUnavailable, letter, error);
        }
        if (volume->Dismount() != ERROR_SUCCESS) {
            notDismounted.push_back(letter);  // noted and passed: locked and flushed already
        }
        held.push_back(std::move(volume));
    }

    const bool reset = RestartChip(entries, drive.path);
    held.clear();  // the drive has gone from under its volumes; the handles go now

    DriveLockResult result;
    result.outcome = reset ? DriveLockOutcome::Locked : DriveLockOutcome::ResetFailed;
    result.error = reset ? ERROR_SUCCESS : ERROR_GEN_FAILURE;
    result.notDismounted = std::move(notDismounted);
    result.dismountedInUse = std::move(dismountedInUse);
    return result;
}
