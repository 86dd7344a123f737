#include "client/operations/DriveOperations.h"

#include "client/operations/DriveAnnouncement.h"
#include "client/operations/DriveReturn.h"
#include "client/operations/PasswordCalls.h"
#include "client/operations/ResetJob.h"
#include "client/trust/CopyFollowsDrive.h"
#include "client/volumes/VolumeRescan.h"

std::optional<OperationResult> RefusalForState(DriveAction action, SecurityState state) noexcept {
    SecurityState needed = SecurityState::Locked;
    switch (action) {
        case DriveAction::UnlockTyped:
        case DriveAction::UnlockSealed:
        case DriveAction::Reset:
            needed = SecurityState::Locked;
            break;
        case DriveAction::Lock:
        case DriveAction::ChangePassword:
        case DriveAction::RemovePassword:
            needed = SecurityState::Unlocked;
            break;
        case DriveAction::SetPassword:
        case DriveAction::FinishReset:
            needed = SecurityState::NoPassword;
            break;
        case DriveAction::Forget:
            return std::nullopt;  // the copy goes whatever the drive's state
    }
    if (state == needed) {
        return std::nullopt;
    }
    return OperationResult::StateChanged;
}

DriveOperations::DriveOperations(const DriveManager& manager, const trust::TrustedPasswords* trusted)
    : manager_(manager), trusted_(trusted) {}

bool DriveOperations::ReadDrive(const DriveTarget& drive, AttachedDrive& found) const {
    const std::vector<AttachedDrive> drives = ListAttachedDrives(manager_);
    const AttachedDrive* named = FindNamedDrive(drives, drive);
    if (named == nullptr) {
        return false;
    }
    found = *named;
    return true;
}

std::optional<OperationOutcome> DriveOperations::Begin(DriveAction action, const DriveTarget& drive, DriveGate& gate,
                                                       AttachedDrive& found) const {
    OperationOutcome refused;
    if (manager_.entries() == nullptr || drive.key.empty()) {
        refused.result = OperationResult::Failed;
        refused.error = ERROR_MOD_NOT_FOUND;
        return refused;
    }
    SystemGateObjects systemGates;
    gate = DriveGate::Take(drive.key, gates_ != nullptr ? *gates_ : static_cast<GateObjects&>(systemGates));
    switch (gate.state()) {
        case DriveGate::State::Held:
            break;
        case DriveGate::State::InUse:
            refused.result = OperationResult::InUse;
            refused.error = gate.error();
            refused.attached = ReadDrive(drive, refused.drive);
            return refused;
        case DriveGate::State::Untrusted:
            refused.result = OperationResult::GateUntrusted;
            refused.error = gate.error();
            return refused;
        case DriveGate::State::Failed:
            refused.result = OperationResult::Failed;
            refused.error = gate.error();
            return refused;
    }
    const std::vector<AttachedDrive> drives = ListAttachedDrives(manager_);
    const AttachedDrive* named = FindNamedDrive(drives, drive);
    if (named == nullptr) {
        refused.result = CountWithKey(drives, drive.key) > 1 ? OperationResult::SameKeyTwice : OperationResult::Gone;
        return refused;
    }
    found = *named;
    refused.attached = true;
    refused.drive = found;
    if (action == DriveAction::Reset && CountWithKey(drives, drive.key) > 1) {
        // After its restart the drive is found again by its key alone: with two, which one
        // comes back cannot be told, and the other must never be formatted.
        refused.result = OperationResult::SameKeyTwice;
        return refused;
    }
    if (const std::optional<OperationResult> byState = RefusalForState(action, found.state)) {
        refused.result = *byState;
        return refused;
    }
    return std::nullopt;
}

void DriveOperations::Finish(const DriveTarget& drive, OperationOutcome& outcome) const {
    outcome.attached = ReadDrive(drive, outcome.drive);
    AnnounceDriveChanged();
}

OperationOutcome DriveOperations::AfterRefusal(const DriveTarget& drive, SecurityState needed,
                                               OperationResult refusal) const {
    OperationOutcome outcome;
    outcome.attached = ReadDrive(drive, outcome.drive);
    if (!outcome.attached) {
        outcome.result = OperationResult::Gone;
    } else if (outcome.drive.state != needed) {
        outcome.result = OperationResult::StateChanged;
        AnnounceDriveChanged();  // something else changed it: every window looks again
    } else {
        outcome.result = refusal;
    }
    return outcome;
}

DriveTarget DriveOperations::WaitForReturn(const DriveTarget& drive) const {
    DriveTarget current = drive;
    DriveManager::PathBuffer path;
    if (WaitForDriveBack(manager_, drive, arrived_, stop_, returnLimitMs_, path)) {
        current.path = path;
    }
    return current;
}

OperationOutcome DriveOperations::UnlockTyped(const DriveTarget& drive, const PasswordField& password,
                                              CopyChoice copy) const {
    DriveGate gate = DriveGate::Unheld();
    AttachedDrive found;
    if (std::optional<OperationOutcome> refused = Begin(DriveAction::UnlockTyped, drive, gate, found)) {
        return *refused;
    }
    const bool keepTrusted = copy == CopyChoice::Keep ||
                             (copy == CopyChoice::AsBefore && trusted_ != nullptr && trusted_->IsTrusted(drive.key));
    if (!UnlockDrive(*manager_.entries(), found.target, password)) {
        return AfterRefusal(found.target, SecurityState::Locked, OperationResult::WrongPassword);
    }
    if (trusted_ != nullptr) {
        // The copy follows what the drive said; the owner typed the password, so a lock made on
        // this computer no longer holds the drive.
        trust::CopyAfterTypedUnlock(*trusted_, drive.key, keepTrusted, password);
        (void)trusted_->MarkLockedHere(drive.key, false);  // a mark left behind only costs one typed unlock
    }
    (void)autoLock_.ClearLockedByComputer(drive.key);  // likewise: the next sealed unlock is refused once more
    (void)RescanVolumes();  // the volume shows up by itself if the tool is missing
    OperationOutcome outcome;
    outcome.result = OperationResult::Done;
    Finish(found.target, outcome);
    return outcome;
}

OperationOutcome DriveOperations::UnlockSealed(const DriveTarget& drive) const {
    DriveGate gate = DriveGate::Unheld();
    AttachedDrive found;
    if (std::optional<OperationOutcome> refused = Begin(DriveAction::UnlockSealed, drive, gate, found)) {
        return *refused;
    }
    OperationOutcome outcome;
    outcome.attached = true;
    outcome.drive = found;
    if (trusted_ == nullptr) {
        outcome.result = OperationResult::NoSealedCopy;
        return outcome;
    }
    if (trusted_->IsLockedHere(drive.key) || autoLock_.IsLockedByComputer(drive.key)) {
        outcome.result = OperationResult::LockedHere;
        return outcome;
    }
    PasswordField password;
    const trust::SealedCopy copy = trusted_->Load(drive.key, password);
    switch (copy.state) {
        case trust::SealedCopy::State::None:
            outcome.result = OperationResult::NoSealedCopy;
            return outcome;
        case trust::SealedCopy::State::Unreadable:
            // Kept: a store that could not be read now may be read later; the owner types the
            // password meanwhile and may forget the copy from the open drive's page.
            outcome.result = OperationResult::SealedCopyUnreadable;
            outcome.error = copy.error;
            return outcome;
        case trust::SealedCopy::State::Opened:
            break;
    }
    if (trusted_->TypedUnlockDue(copy)) {
        outcome.result = OperationResult::TypedUnlockDue;
        return outcome;
    }
    // A refusal is believed only when the locked drive refuses the copy twice: a call lost to a
    // passing fault must not cost the owner the copy.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (UnlockDrive(*manager_.entries(), found.target, password)) {
            password.Clear();
            (void)RescanVolumes();
            outcome.result = OperationResult::Done;
            Finish(found.target, outcome);
            return outcome;
        }
        OperationOutcome after = AfterRefusal(found.target, SecurityState::Locked, OperationResult::SealedCopyRefused);
        if (after.result != OperationResult::SealedCopyRefused) {
            return after;  // unplugged or opened meanwhile: the copy stays
        }
        outcome = after;
    }
    password.Clear();
    trust::CopyAfterSealedUnlockFailed(*trusted_, drive.key);
    AnnounceDriveChanged();  // the other windows' pages no longer offer the copy
    return outcome;
}

OperationOutcome DriveOperations::Lock(const DriveTarget& drive, VolumeAccess& volumes, LockCause cause) const {
    DriveGate gate = DriveGate::Unheld();
    AttachedDrive found;
    if (std::optional<OperationOutcome> refused = Begin(DriveAction::Lock, drive, gate, found)) {
        return *refused;
    }
    OperationOutcome outcome;
    outcome.lock = LockDrive(*manager_.entries(), found.target, volumes);
    switch (outcome.lock.outcome) {
        case DriveLockOutcome::Locked:
            outcome.result = OperationResult::Done;
            break;
        case DriveLockOutcome::VolumeInUse:
            outcome.result = OperationResult::VolumeInUse;
            outcome.error = outcome.lock.error;
            outcome.attached = true;
            outcome.drive = found;
            return outcome;
        case DriveLockOutcome::VolumeUnavailable:
        case DriveLockOutcome::ResetFailed:
            outcome.result = OperationResult::Failed;
            outcome.error = outcome.lock.error;
            Finish(found.target, outcome);
            return outcome;
    }
    if (trusted_ != nullptr) {
        // Marked before the drive comes back: no front end opens it again with its copy.
        (void)trusted_->MarkLockedHere(drive.key, true);  // unmarked, a trusted drive could open by itself again
    }
    if (cause == LockCause::WithComputer) {
        // Written while the gate is held: no front end's sealed unlock reaches the drive before.
        (void)autoLock_.MarkLockedByComputer(drive.key);  // unmarked, it would open behind the locked screen
    }
    const DriveTarget back = WaitForReturn(found.target);
    Finish(back, outcome);
    return outcome;
}

OperationOutcome DriveOperations::SetPassword(const DriveTarget& drive, const PasswordField& password) const {
    DriveGate gate = DriveGate::Unheld();
    AttachedDrive found;
    if (std::optional<OperationOutcome> refused = Begin(DriveAction::SetPassword, drive, gate, found)) {
        return *refused;
    }
    OperationOutcome outcome;
    switch (SetDrivePassword(*manager_.entries(), found.target, password)) {
        case RestartingCall::Refused:
            return AfterRefusal(found.target, SecurityState::NoPassword, OperationResult::Failed);
        case RestartingCall::RestartFailed:
            outcome.result = OperationResult::RestartFailed;
            Finish(found.target, outcome);
            return outcome;
        case RestartingCall::Restarted:
            break;
    }
    outcome.result = OperationResult::Done;
    Finish(WaitForReturn(found.target), outcome);
    return outcome;
}

OperationOutcome DriveOperations::ChangePassword(const DriveTarget& drive, const PasswordChangeBlock& block) const {
    DriveGate gate = DriveGate::Unheld();
    AttachedDrive found;
    if (std::optional<OperationOutcome> refused = Begin(DriveAction::ChangePassword, drive, gate, found)) {
        return *refused;
    }
    if (!ChangeDrivePassword(*manager_.entries(), found.target, block)) {
        // The drive refuses a current password that is not its own.
        return AfterRefusal(found.target, SecurityState::Unlocked, OperationResult::WrongPassword);
    }
    if (trusted_ != nullptr) {
        trust::CopyAfterPasswordChanged(*trusted_, drive.key, block.replacement);
    }
    OperationOutcome outcome;
    outcome.result = OperationResult::Done;
    Finish(found.target, outcome);
    return outcome;
}

OperationOutcome DriveOperations::RemovePassword(const DriveTarget& drive) const {
    DriveGate gate = DriveGate::Unheld();
    AttachedDrive found;
    if (std::optional<OperationOutcome> refused = Begin(DriveAction::RemovePassword, drive, gate, found)) {
        return *refused;
    }
    const RestartingCall removed = RemoveDrivePassword(*manager_.entries(), found.target);
    if (removed == RestartingCall::Refused) {
        return AfterRefusal(found.target, SecurityState::Unlocked, OperationResult::Failed);
    }
    if (trusted_ != nullptr) {
        trust::CopyAfterPasswordGone(*trusted_, drive.key);
        (void)trusted_->MarkLockedHere(drive.key, false);  // nothing left to keep locked
    }
    (void)autoLock_.ClearLockedByComputer(drive.key);
    OperationOutcome outcome;
    outcome.result = removed == RestartingCall::Restarted ? OperationResult::Done : OperationResult::RestartFailed;
    Finish(removed == RestartingCall::Restarted ? WaitForReturn(found.target) : found.target, outcome);
    return outcome;
}

OperationOutcome DriveOperations::Reset(const DriveTarget& drive) const {
    DriveGate gate = DriveGate::Unheld();
    AttachedDrive found;
    if (std::optional<OperationOutcome> refused = Begin(DriveAction::Reset, drive, gate, found)) {
        return *refused;
    }
    const ResetOutcome reset = ResetDrive(manager_, found.target, arrived_, stop_);
    if (reset.erased && trusted_ != nullptr) {
        // The password is gone with the data, whether or not the new volume came.
        trust::CopyAfterPasswordGone(*trusted_, drive.key);
        (void)trusted_->MarkLockedHere(drive.key, false);
    }
    if (reset.erased) {
        (void)autoLock_.ClearLockedByComputer(drive.key);  // no password left to keep the drive with
    }
    if (!reset.erased) {
        return AfterRefusal(found.target, SecurityState::Locked, OperationResult::Failed);
    }
    return AfterErase(found, reset);
}

OperationOutcome DriveOperations::FinishReset(const DriveTarget& drive) const {
    DriveGate gate = DriveGate::Unheld();
    AttachedDrive found;
    if (std::optional<OperationOutcome> refused = Begin(DriveAction::FinishReset, drive, gate, found)) {
        return *refused;
    }
    return AfterErase(found, ::FinishReset(manager_, found.target));
}

OperationOutcome DriveOperations::AfterErase(const AttachedDrive& found, const ResetOutcome& reset) const {
    OperationOutcome outcome;
    outcome.erased = true;
    if (!reset.finished) {
        outcome.result = OperationResult::ResetUnfinished;
        Finish(reset.drive, outcome);
        return outcome;
    }
    outcome.result = OperationResult::Done;
    // The CD-ROM step follows this drive's own units, as read before the reset.
    Finish(SettleResetLayout(manager_, reset.drive, found.cdromSeen) ? WaitForReturn(reset.drive) : reset.drive, outcome);
    return outcome;
}

OperationOutcome DriveOperations::Forget(const DriveTarget& drive) const {
    OperationOutcome outcome;
    if (trusted_ == nullptr) {
        outcome.result = OperationResult::NoSealedCopy;
        return outcome;
    }
    DriveGate gate = DriveGate::Unheld();
    AttachedDrive found;
    // A drive that is not attached may be forgotten too: only the gate matters here.
    if (std::optional<OperationOutcome> refused = Begin(DriveAction::Forget, drive, gate, found);
        refused && refused->result != OperationResult::Gone && refused->result != OperationResult::SameKeyTwice) {
        return *refused;
    }
    if (!gate.held()) {
        outcome.result = OperationResult::Failed;
        return outcome;
    }
    const bool had = trusted_->IsTrusted(drive.key);
    outcome.error = trusted_->Forget(drive.key);
    (void)trusted_->MarkLockedHere(drive.key, false);  // the mark means nothing without a copy
    outcome.result = outcome.error != ERROR_SUCCESS ? OperationResult::Failed
                     : had                          ? OperationResult::Done
                                                    : OperationResult::NoSealedCopy;
    Finish(drive, outcome);
    return outcome;
}
