/*
 * Carries out actions on a drive: unlocking, locking, setting, changing or removing the password,
 * resetting, and forgetting the sealed copy. An action starts in Begin, which checks policy, takes
 * the drive's gate, reads the drive again and compares its state with the one the action needs.
 * The chip is called next, and the sealed copy and the lock marks are changed after its answer, so
 * that they follow what the drive did. Finish then reads the drive once more and tells the other
 * windows. The gate is a local of the action, so it is held until the action returns, waits for a
 * restarting drive included.
 */
#include "client/operations/DriveOperations.h"

#include "client/operations/ActionPolicy.h"
#include "client/operations/DriveAnnouncement.h"
#include "client/operations/DriveReturn.h"
#include "client/operations/PasswordCalls.h"
#include "client/operations/ResetJob.h"
#include "client/trust/CopyFollowsDrive.h"
#include "client/volumes/VolumeRescan.h"

// Nullopt lets the action go on. Each action has one state it may start from: locking a drive that
// has no password, for example, needs Unlocked, finds NoPassword and ends as StateChanged.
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
    // Equality is the one test, so a state that could not be read is turned away here too.
    return OperationResult::StateChanged;
}

DriveOperations::DriveOperations(const DriveManager& manager, const trust::TrustedPasswords* trusted)
    : manager_(manager), trusted_(trusted) {}

// Reads the policies afresh on each call, and the result may be null. An action asks once at its
// start and keeps the pointer to its end, so a policy changed meanwhile does not split one action
// between two answers.
const trust::TrustedPasswords* DriveOperations::Store() const {
    return StoreAllowedBy(ReadOrganisationPolicies(), trusted_);
}

// Lists the drives anew. False leaves `found` as it was, and means that the drive is not attached
// or could not be singled out among those that are.
bool DriveOperations::ReadDrive(const DriveTarget& drive, AttachedDrive& found) const {
    const std::vector<AttachedDrive> drives = ListAttachedDrives(manager_);
    const AttachedDrive* named = FindNamedDrive(drives, drive);
    if (named == nullptr) {
        return false;
    }
    // Copied, because `named` points into the list that ends with this call.
    found = *named;
    return true;
}

// Nullopt means that the gate is held and `found` describes the drive as read under it. Otherwise
// the outcome is the action's final answer. The gate belongs to the caller and stays held even
// when a check after Take refuses, which Forget relies on.
std::optional<OperationOutcome> DriveOperations::Begin(DriveAction action, const DriveTarget& drive, DriveGate& gate,
                                                       AttachedDrive& found) const {
    OperationOutcome refused;
    // The actions dereference entries() without asking again, so a null table has to stop here. An
    // empty key could not tell one drive's gate from another's.
    if (manager_.entries() == nullptr || drive.key.empty()) {
        refused.result = OperationResult::Failed;
        refused.error = ERROR_MOD_NOT_FOUND;
        return refused;
    }
    // Asked before the gate is taken: an action the policy forbids does not keep other programs
    // from the drive. The drive is still read, so that the caller can show it.
    if (RefusedByPolicy(action, ReadOrganisationPolicies())) {
        refused.result = OperationResult::RefusedByPolicy;
        log_->Write(audit::EventId::RefusedByPolicy, audit::DriveKeyText(drive.key), PolicyRefusing(action));
        refused.attached = ReadDrive(drive, refused.drive);
        return refused;
    }
    // Needed for the Take call alone: a DriveGate keeps a handle, a state and an error, so it may
    // outlive this local.
    SystemGateObjects systemGates;
    gate = DriveGate::Take(drive.key, gates_ != nullptr ? *gates_ : static_cast<GateObjects&>(systemGates));
    switch (gate.state()) {
        case DriveGate::State::Held:
            break;
        case DriveGate::State::InUse:
            refused.result = OperationResult::InUse;
            refused.error = gate.error();
            // Read without the gate, while another action may be running: the state shown can be
            // outdated a moment later.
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
    // Listed after the gate is held: whatever another program did to the drive before letting go
    // is seen here, and the state check below judges the present drive.
    const std::vector<AttachedDrive> drives = ListAttachedDrives(manager_);
    const AttachedDrive* named = FindNamedDrive(drives, drive);
    if (named == nullptr) {
        // No drive matched. With two attached drives sharing the key the count is 2 and the answer
        // SameKeyTwice; with none it is 0 and the answer Gone.
        refused.result = CountWithKey(drives, drive.key) > 1 ? OperationResult::SameKeyTwice : OperationResult::Gone;
        return refused;
    }
    // The refusals from here on carry the drive just read, so the callers need not read it again
    // to show it.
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

// Fills in the drive but leaves `result` to the caller. Called after the store and the marks are
// changed, because the announcement makes other windows look at once and they should find the new
// state.
void DriveOperations::Finish(const DriveTarget& drive, OperationOutcome& outcome) const {
    outcome.attached = ReadDrive(drive, outcome.drive);
    AnnounceDriveChanged();
}

// Explains a failed call by reading the drive again; `needed` is the state the action started
// from. The caller's `refusal` stands only if the drive is still in that state: a wrong password
// typed for a drive that meanwhile was unlocked gives StateChanged, not WrongPassword.
OperationOutcome DriveOperations::AfterRefusal(const DriveTarget& drive, SecurityState needed,
                                               OperationResult refusal, DWORD error) const {
    OperationOutcome outcome;
    outcome.error = error;
    outcome.attached = ReadDrive(drive, outcome.drive);
    if (!outcome.attached) {
        outcome.result = OperationResult::Gone;
    } else if (StateUnknown(outcome.drive.state)) {
        // Tested before the comparison below: an unknown state differs from `needed` as well and
        // would pass for a change.
        outcome.result = OperationResult::Failed;  // what the drive is now cannot be told
    } else if (outcome.drive.state != needed) {
        outcome.result = OperationResult::StateChanged;
        AnnounceDriveChanged();  // something else changed it: every window looks again
    } else {
        outcome.result = refusal;
    }
    return outcome;
}

void DriveOperations::Record(audit::EventId id, const std::string& key) const {
    log_->Write(id, audit::DriveKeyText(key));
}

// A missing store counts as having no copy, so callers can ask without a null check of their own.
bool DriveOperations::HasCopy(const trust::TrustedPasswords* trusted, const std::string& key) {
    return trusted != nullptr && trusted->IsTrusted(key);
}

// Logs a difference, not a write: false to true is a copy made, true to false a copy forgotten,
// and a copy replaced by a newer one logs nothing. `had` must therefore be read before the store
// is touched.
void DriveOperations::RecordCopyChange(const trust::TrustedPasswords* trusted, const std::string& key,
                                       bool had) const {
    const bool has = HasCopy(trusted, key);
    if (has != had) {
        Record(has ? audit::EventId::StoredCopyMade : audit::EventId::StoredCopyForgotten, key);
    }
}

// After a restart the drive may come back under another path; its key stays the same. If the wait
// ends without it, the old path is returned and no error is raised: the reading in Finish then
// tells whether the drive is attached.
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
    const trust::TrustedPasswords* const trusted = Store();
    DriveGate gate = DriveGate::Unheld();
    AttachedDrive found;
    if (std::optional<OperationOutcome> refused = Begin(DriveAction::UnlockTyped, drive, gate, found)) {
        return *refused;
    }
    // Read before CopyAfterTypedUnlock changes the store: both the AsBefore choice and the log
    // entry need the earlier answer.
    const bool hadCopy = HasCopy(trusted, drive.key);
    // AsBefore keeps a copy where there was one and makes none where there was none; Keep asks for
    // one in either case.
    const bool keepTrusted = copy == CopyChoice::Keep || (copy == CopyChoice::AsBefore && hadCopy);
    DWORD error = ERROR_SUCCESS;
    if (!UnlockDrive(*manager_.entries(), found.target, password, error)) {
        OperationOutcome refused = AfterRefusal(found.target, SecurityState::Locked,
                                                IsPasswordRefusal(error) ? OperationResult::WrongPassword
                                                                         : OperationResult::Failed,
                                                error);
        // Logged only if the drive is still there and locked. If it was unplugged or opened
        // meanwhile, AfterRefusal has replaced the result and no wrong password is recorded.
        if (refused.result == OperationResult::WrongPassword) {
            Record(audit::EventId::UnlockTypedRefused, drive.key);
        }
        return refused;
    }
    Record(audit::EventId::UnlockedTyped, drive.key);
    if (trusted != nullptr) {
        // The copy follows what the drive said; the owner typed the password, so a lock made on
        // this computer no longer holds the drive.
        trust::CopyAfterTypedUnlock(*trusted, drive.key, keepTrusted, password);
        (void)trusted->MarkLockedHere(drive.key, false);  // a mark left behind only costs one typed unlock
    }
    (void)autoLock_.ClearLockedByComputer(drive.key);  // likewise: the next sealed unlock is refused once more
    RecordCopyChange(trusted, drive.key, hadCopy);
    (void)RescanVolumes();  // the volume shows up by itself if the tool is missing
    OperationOutcome outcome;
    outcome.result = OperationResult::Done;
    Finish(found.target, outcome);
    return outcome;
}

// Opens the drive with the stored copy, nothing typed. The marks are checked before the password
// is loaded, and the password goes to the drive only once no typed unlock is due.
OperationOutcome DriveOperations::UnlockSealed(const DriveTarget& drive) const {
    const trust::TrustedPasswords* const trusted = Store();
    DriveGate gate = DriveGate::Unheld();
    AttachedDrive found;
    if (std::optional<OperationOutcome> refused = Begin(DriveAction::UnlockSealed, drive, gate, found)) {
        return *refused;
    }
    // The early returns below report the drive as Begin read it, since nothing has touched it yet.
    OperationOutcome outcome;
    outcome.attached = true;
    outcome.drive = found;
    if (trusted == nullptr) {
        outcome.result = OperationResult::NoSealedCopy;
        return outcome;
    }
    // Either mark is enough: one is the account's, the other the computer's, and the latter also
    // counts when it cannot be read. Lock sets them before it gives up the gate, so a lock just
    // finished is seen here.
    if (trusted->IsLockedHere(drive.key) || autoLock_.IsLockedByComputer(drive.key)) {
        outcome.result = OperationResult::LockedHere;
        return outcome;
    }
    PasswordField password;
    const trust::SealedCopy copy = trusted->Load(drive.key, password);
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
    if (trusted->TypedUnlockDue(copy)) {
        outcome.result = OperationResult::TypedUnlockDue;
        return outcome;
    }
    // A refusal is believed only when the locked drive refuses the copy twice: a call lost to a
    // passing fault must not cost the owner the copy, nor a call the library says failed.
    int refusals = 0;
    DWORD failure = ERROR_SUCCESS;
    // Two refusals are needed to give up the copy. A refusal followed by a failed call leaves
    // `refusals` at 1, and the copy stays.
    for (int attempt = 0; attempt < 2; ++attempt) {
        DWORD error = ERROR_SUCCESS;
        if (UnlockDrive(*manager_.entries(), found.target, password, error)) {
            password.Clear();
            Record(audit::EventId::UnlockedAutomatically, drive.key);
            (void)RescanVolumes();
            outcome.result = OperationResult::Done;
            Finish(found.target, outcome);
            return outcome;
        }
        const bool refused = IsPasswordRefusal(error);
        // Reads the drive after each failed try, so the second try is made only on a drive that is
        // still attached and locked.
        OperationOutcome after = AfterRefusal(found.target, SecurityState::Locked,
                                              refused ? OperationResult::SealedCopyRefused : OperationResult::Failed,
                                              error);
        if (!after.attached || after.drive.state != SecurityState::Locked) {
            return after;  // unplugged, opened meanwhile or unreadable: the copy stays
        }
        refusals += refused ? 1 : 0;
        // Keeps the last error that was not a refusal: if the first try fails with an error and
        // the second is refused, the first one's error is still reported.
        failure = refused ? failure : error;
        outcome = after;
    }
    password.Clear();
    // `outcome` comes from the last try and may say SealedCopyRefused although the other call
    // merely failed, so result and error are both written over.
    if (refusals < 2) {
        // The drive failed a call: the copy stays for the next time.
        outcome.result = OperationResult::Failed;
        outcome.error = failure;
        return outcome;
    }
    Record(audit::EventId::UnlockAutomaticRefused, drive.key);
    trust::CopyAfterSealedUnlockFailed(*trusted, drive.key);
    // `true` without asking: the copy was opened above, so it was there.
    RecordCopyChange(trusted, drive.key, true);
    AnnounceDriveChanged();  // the other windows' pages no longer offer the copy
    return outcome;
}

// The marks are set only after the chip took the restart, and before the wait for the drive's
// return. `cause` chooses the log entry and whether the mark for the whole computer is written
// too.
OperationOutcome DriveOperations::Lock(const DriveTarget& drive, VolumeAccess& volumes, LockCause cause,
                                       LockForm form) const {
    const trust::TrustedPasswords* const trusted = Store();
    DriveGate gate = DriveGate::Unheld();
    AttachedDrive found;
    if (std::optional<OperationOutcome> refused = Begin(DriveAction::Lock, drive, gate, found)) {
        return *refused;
    }
    OperationOutcome outcome;
    outcome.lock = LockDrive(*manager_.entries(), found.target, volumes, form);
    switch (outcome.lock.outcome) {
        case DriveLockOutcome::Locked:
            outcome.result = OperationResult::Done;
            Record(cause == LockCause::ByHand ? audit::EventId::LockedByHand : audit::EventId::LockedAutomatically,
                   drive.key);
            break;
        // Nothing was reset, so the drive as Begin read it is returned and no window is asked to
        // look again.
        case DriveLockOutcome::VolumeInUse:
            Record(cause == LockCause::ByHand ? audit::EventId::LockRefusedInUse
                                              : audit::EventId::AutomaticLockRefusedInUse,
                   drive.key);
            outcome.result = OperationResult::VolumeInUse;
            outcome.error = outcome.lock.error;
            outcome.attached = true;
            outcome.drive = found;
            return outcome;
        case DriveLockOutcome::VolumeUnavailable:
        // No mark is set on this path, since the chip did not restart. The drive is still read
        // again, because volumes may have been dismounted before the lock stopped.
        case DriveLockOutcome::ResetFailed:
            outcome.result = OperationResult::Failed;
            outcome.error = outcome.lock.error;
            Finish(found.target, outcome);
            return outcome;
    }
    if (trusted != nullptr) {
        // Marked before the drive comes back: no front end opens it again with its copy.
        (void)trusted->MarkLockedHere(drive.key, true);  // unmarked, a trusted drive could open by itself again
    }
    if (cause == LockCause::Automatic) {
        // Written while the gate is held: no front end's sealed unlock reaches the drive before.
        (void)autoLock_.MarkLockedByComputer(drive.key);  // unmarked, it would open behind the locked screen
    }
    // The restart detaches the drive: read at once, it could be missing and be reported as not
    // attached.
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
        // The password is on the drive although the restart failed, so it is logged as set. There
        // is no return to wait for.
        case RestartingCall::RestartFailed:
            Record(audit::EventId::PasswordSet, drive.key);
            outcome.result = OperationResult::RestartFailed;
            Finish(found.target, outcome);
            return outcome;
        case RestartingCall::Restarted:
            Record(audit::EventId::PasswordSet, drive.key);
            break;
    }
    outcome.result = OperationResult::Done;
    Finish(WaitForReturn(found.target), outcome);
    return outcome;
}

// The chip is not restarted here, so the drive keeps its path and no wait is needed.
OperationOutcome DriveOperations::ChangePassword(const DriveTarget& drive, const PasswordChangeBlock& block) const {
    const trust::TrustedPasswords* const trusted = Store();
    DriveGate gate = DriveGate::Unheld();
    AttachedDrive found;
    if (std::optional<OperationOutcome> refused = Begin(DriveAction::ChangePassword, drive, gate, found)) {
        return *refused;
    }
    DWORD error = ERROR_SUCCESS;
    if (!ChangeDrivePassword(*manager_.entries(), found.target, block, error)) {
        // The drive refuses a current password that is not its own.
        return AfterRefusal(found.target, SecurityState::Unlocked,
                            IsPasswordRefusal(error) ? OperationResult::WrongPassword : OperationResult::Failed, error);
    }
    Record(audit::EventId::PasswordChanged, drive.key);
    const bool hadCopy = HasCopy(trusted, drive.key);
    if (trusted != nullptr) {
        // Given the new password: a copy left with the old one would be refused by the drive at
        // the next sealed unlock.
        trust::CopyAfterPasswordChanged(*trusted, drive.key, block.replacement);
    }
    RecordCopyChange(trusted, drive.key, hadCopy);
    OperationOutcome outcome;
    outcome.result = OperationResult::Done;
    Finish(found.target, outcome);
    return outcome;
}

OperationOutcome DriveOperations::RemovePassword(const DriveTarget& drive) const {
    const trust::TrustedPasswords* const trusted = Store();
    DriveGate gate = DriveGate::Unheld();
    AttachedDrive found;
    if (std::optional<OperationOutcome> refused = Begin(DriveAction::RemovePassword, drive, gate, found)) {
        return *refused;
    }
    // Anything but Refused means that the password is gone. The copy and the marks are therefore
    // cleared even when the restart failed; that failure changes only the result and whether the
    // drive is waited for.
    const RestartingCall removed = RemoveDrivePassword(*manager_.entries(), found.target);
    if (removed == RestartingCall::Refused) {
        return AfterRefusal(found.target, SecurityState::Unlocked, OperationResult::Failed);
    }
    Record(audit::EventId::PasswordRemoved, drive.key);
    const bool hadCopy = HasCopy(trusted, drive.key);
    if (trusted != nullptr) {
        trust::CopyAfterPasswordGone(*trusted, drive.key);
        (void)trusted->MarkLockedHere(drive.key, false);  // nothing left to keep locked
    }
    (void)autoLock_.ClearLockedByComputer(drive.key);
    RecordCopyChange(trusted, drive.key, hadCopy);
    OperationOutcome outcome;
    outcome.result = removed == RestartingCall::Restarted ? OperationResult::Done : OperationResult::RestartFailed;
    Finish(removed == RestartingCall::Restarted ? WaitForReturn(found.target) : found.target, outcome);
    return outcome;
}

OperationOutcome DriveOperations::Reset(const DriveTarget& drive) const {
    const trust::TrustedPasswords* const trusted = Store();
    DriveGate gate = DriveGate::Unheld();
    AttachedDrive found;
    if (std::optional<OperationOutcome> refused = Begin(DriveAction::Reset, drive, gate, found)) {
        return *refused;
    }
    // Written before the erase, so the log shows the attempt even if the process ends during it.
    Record(audit::EventId::ResetStarted, drive.key);
    const bool hadCopy = HasCopy(trusted, drive.key);
    // `erased` and `finished` are separate answers: the copy and the marks depend on the first
    // alone, the result of an erased drive on the second.
    const ResetOutcome reset = ResetDrive(manager_, found.target, arrived_, stop_);
    if (reset.erased && trusted != nullptr) {
        // The password is gone with the data, whether or not the new volume came.
        trust::CopyAfterPasswordGone(*trusted, drive.key);
        (void)trusted->MarkLockedHere(drive.key, false);
    }
    if (reset.erased) {
        (void)autoLock_.ClearLockedByComputer(drive.key);  // no password left to keep the drive with
    }
    RecordCopyChange(trusted, drive.key, hadCopy);
    // Without an erase the drive should still be locked with its old password, and the copy and
    // marks were left alone above.
    if (!reset.erased) {
        return AfterRefusal(found.target, SecurityState::Locked, OperationResult::Failed);
    }
    return AfterErase(found, reset);
}

// Takes up a drive that was erased but not laid out again, which is why Begin asks for NoPassword.
// The store is not involved.
OperationOutcome DriveOperations::FinishReset(const DriveTarget& drive) const {
    DriveGate gate = DriveGate::Unheld();
    AttachedDrive found;
    if (std::optional<OperationOutcome> refused = Begin(DriveAction::FinishReset, drive, gate, found)) {
        return *refused;
    }
    // The leading :: is needed: inside the class the plain name means this method and hides the
    // free function.
    return AfterErase(found, ::FinishReset(manager_, found.target));
}

// The shared ending of Reset and FinishReset. `found` is the drive as read before the work and
// supplies the key and the CD-ROM unit; `reset.drive` is the target as the reset left it. When
// SettleResetLayout returns true, the drive is waited for before it is read.
OperationOutcome DriveOperations::AfterErase(const AttachedDrive& found, const ResetOutcome& reset) const {
    OperationOutcome outcome;
    // Set for both endings: with ResetUnfinished the caller can still tell that the data is gone.
    outcome.erased = true;
    Record(reset.finished ? audit::EventId::ResetFinished : audit::EventId::ResetUnfinished, found.target.key);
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
    const trust::TrustedPasswords* const trusted = Store();
    OperationOutcome outcome;
    if (trusted == nullptr) {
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
    // Begin gives Gone and SameKeyTwice only once the gate is held, so this test guards that
    // order: the store must not be changed without the gate.
    if (!gate.held()) {
        outcome.result = OperationResult::Failed;
        return outcome;
    }
    const bool had = trusted->IsTrusted(drive.key);
    outcome.error = trusted->Forget(drive.key);
    RecordCopyChange(trusted, drive.key, had);
    (void)trusted->MarkLockedHere(drive.key, false);  // the mark means nothing without a copy
    // An error outweighs the rest. Without one, `had` decides: a copy that was there gives Done,
    // none gives NoSealedCopy.
    outcome.result = outcome.error != ERROR_SUCCESS ? OperationResult::Failed
                     : had                          ? OperationResult::Done
                                                    : OperationResult::NoSealedCopy;
    // Uses the caller's target, not found.target: `found` is not filled in when the drive is not
    // attached.
    Finish(drive, outcome);
    return outcome;
}
