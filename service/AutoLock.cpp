#include "service/AutoLock.h"

#include "common/OrganisationPolicies.h"
#include "service/AutoLockDecision.h"

AutoLockRound LockOpenDrives(AutoLockEnvironment& environment) {
    AutoLockRound round;
    const LockForm form = AutoLockForm(ReadOrganisationPolicies().forcedLockAllowed);
    for (const AttachedDrive& drive : environment.ListDrives()) {
        if (!LocksDriveIn(drive.state)) {
            continue;
        }
        switch (EffectOf(environment.Lock(drive.target, form).result)) {
            case AutoLockEffect::Locked:
                ++round.locked;
                break;
            case AutoLockEffect::StayedOpen:
                environment.NoteStayedOpen(drive.target.key);
                ++round.stayedOpen;
                break;
            case AutoLockEffect::Untouched:
                ++round.untouched;
                break;
            case AutoLockEffect::Failed:
                ++round.failed;
                break;
        }
    }
    return round;
}

SystemAutoLock::SystemAutoLock(const DriveManager& manager, VolumeAccess& volumes,
                               const auto_lock::AutoLockSettings& settings, HANDLE stop)
    : manager_(manager), operations_(manager, nullptr), volumes_(volumes), settings_(settings) {
    operations_.UseEvents(nullptr, stop);
    operations_.UseAutoLockSettings(settings);
}

std::vector<AttachedDrive> SystemAutoLock::ListDrives() { return ListAttachedDrives(manager_); }

OperationOutcome SystemAutoLock::Lock(const DriveTarget& drive, LockForm form) {
    return operations_.Lock(drive, volumes_, LockCause::Automatic, form);
}

void SystemAutoLock::NoteStayedOpen(const std::string& identityKey) {
    // Without its note the drive still stayed open, as it must; the window only cannot say so.
    (void)settings_.NoteStayedOpen(identityKey);
}
