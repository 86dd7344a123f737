/*
 * Erases a drive's security information, restarts its chip, waits for the same drive and gives it
 * a new partition and volume. ResetDrive runs the whole sequence, FinishReset repeats only the
 * part after the drive's return, and SettleResetLayout writes a layout and restarts the chip once
 * more. Outcomes are filled in step by step, so an early return shows how far the job got.
 */
#include "client/operations/ResetJob.h"

#include "client/operations/ChipRestart.h"
#include "client/operations/DrivePreparation.h"
#include "client/operations/DriveReturn.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>


std::atomic<DWORD>& ResetReturnLimitMs() noexcept {
    static std::atomic<DWORD> limit{kResetReturnLimitMs};
    return limit;
}

ResetOutcome ResetDrive(const DriveManager& manager, const DriveTarget& drive, HANDLE arrived, HANDLE stop) {
    ResetOutcome outcome;
    outcome.drive = drive;
    const sdk::EntryTable* entries = manager.entries();
    // A drive without a key is turned away before the erase, because it could not be recognised
    // after the restart.
    if (entries == nullptr || drive.empty() || drive.key.empty()) {
        return outcome;
    }
    const DWORD limitMs = ResetReturnLimitMs().load();
    DriveManager::PathBuffer path = drive.path;
    if (entries->AP_EraseSecurityInfo(path.bytes) == 0) {
        return outcome;  // nothing else touches the drive
    }
    outcome.erased = true;
    // Clearing the event after the restart instead could lose a quick arrival.
    if (arrived != nullptr) {
        (void)::ResetEvent(arrived);  // only arrivals after the restart count
    }
    // The drive detaches and comes back; a restart it did not take shows as a drive that does not
    // come back.
    (void)RestartChip(*entries, drive.path);
    DriveManager::PathBuffer current;
    if (!WaitForDriveBack(manager, drive, arrived, stop, limitMs, current)) {
        return outcome;  // gone, or only other drives came: nothing is formatted
    }
    // Stored before partitioning, so a failure there still reports the drive's current path.
    outcome.drive.path = current;
    outcome.finished = PartitionDrive(*entries, current) != 0 && FormatDrive(*entries, current) != 0;
    return outcome;
}

ResetOutcome FinishReset(const DriveManager& manager, const DriveTarget& drive) {
    ResetOutcome outcome;
    outcome.erased = true;
    outcome.drive = drive;
    const sdk::EntryTable* entries = manager.entries();
    DriveManager::PathBuffer current;
    // Looks once and does not wait, so the drive must already be attached.
    if (entries == nullptr || drive.key.empty() || !FindDriveAgain(manager, drive, current)) {
        return outcome;
    }
    outcome.drive.path = current;
    outcome.finished = PartitionDrive(*entries, current) != 0 && FormatDrive(*entries, current) != 0;
    return outcome;
}

bool SettleResetLayout(const DriveManager& manager, const DriveTarget& drive, bool cdromSeen) {
    const sdk::EntryTable* entries = manager.entries();
    if (cdromSeen || entries == nullptr || drive.empty()) {
        return false;
    }
    DriveManager::PathBuffer path = drive.path;
    // Only a result of exactly 1 leads to the restart.
    if (entries->AP_ChangeLunNumber(path.bytes, 0) != 1) {
        return false;
    }
    return RestartChip(*entries, drive.path);
}
