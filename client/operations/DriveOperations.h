#pragma once
// Every action a person can trigger on a drive, once, for every front end: the window's jobs and
// the command-line tool only ask and show. Each action, in this order:
//   0. reads the organisation's policies (client/operations/ActionPolicy.h): an action they do
//      not allow is refused, and no sealed copy is used or kept while they do not allow it;
//   1. takes the drive's gate (DriveGate.h): another program acting on the drive means InUse;
//   2. reads the drives again and finds the drive named (the unit with its path and key, or the
//      one drive with its key), and checks it is in the state the action needs (unlock and
//      reset: locked; lock, change and remove: open with a password; set: no password); a state
//      that changed is its own outcome, never a wrong password, a failure or an erase;
//   3. acts through the bridge library;
//   4. does the follow-ups: the sealed copy, the volume rescan, waiting for a restarted drive;
//   5. tells the other front ends (DriveAnnouncement.h), and reads the drive once more for the
//      outcome;
//   6. writes what it did to the drive (or what the drive refused) to the Application log
//      (common/AuditLog.h), once, whichever front end asked; an action refused before it reached
//      the drive writes nothing, but for one the organisation's policies refuse, which is written
//      with the policy's name.
// Window-free; each action waits for the drive and the system: call it off a window's thread,
// and on one thread from start to end (the gate belongs to the thread that took it).

#include "client/drives/AttachedDrives.h"
#include "client/drives/DriveTarget.h"
#include "client/operations/AutoLockSettings.h"
#include "client/operations/DriveGate.h"
#include "client/operations/DriveLock.h"
#include "client/operations/ResetJob.h"
#include "client/trust/TrustedPasswords.h"
#include "client/volumes/VolumeAccess.h"
#include "common/AuditLog.h"
#include "common/DriveManager.h"
#include "common/PasswordField.h"

#include <windows.h>

#include <optional>

enum class DriveAction { UnlockTyped, UnlockSealed, Lock, SetPassword, ChangePassword, RemovePassword, Reset, FinishReset, Forget };

enum class OperationResult {
    Done,
    StateChanged,        // the drive is not in the state the action needs (see `drive.state`);
                         // nothing was sent to it
    Gone,                // the drive named is not attached (any more)
    InUse,               // another program of the suite (or another job) acts on the drive now
    GateUntrusted,       // the drive's gate was made by someone else: nothing acts through it
    SameKeyTwice,        // a reset whose identity key two attached drives report
    WrongPassword,       // refused, and the drive is still attached and still locked; the
                         // library said nothing else (IsPasswordRefusal)
    VolumeInUse,         // lock: a volume is in use (`lock` names it); nothing was reset
    Failed,              // the drive or the system failed the action (`error`, `lock`), or
                         // the drive's state could not be read after it refused a call
    RestartFailed,       // set or remove: done, but the chip did not restart
    ResetUnfinished,     // reset: erased, without its new volume (`erased`)
    NoSealedCopy,        // sealed unlock: nothing kept for the drive on this computer
    SealedCopyUnreadable,  // sealed unlock: a copy that cannot be opened here; it is kept
    SealedCopyRefused,   // sealed unlock: the locked drive refused the copy twice; it was deleted
    TypedUnlockDue,      // sealed unlock: the owner types the password this time (every 30 days)
    LockedHere,          // sealed unlock: its owner locked the drive on this computer, or
                         // the computer did when it locked, slept or signed out
    RefusedByPolicy,     // the organisation's policies do not allow the action; nothing was
                         // sent to the drive
};

struct OperationOutcome {
    OperationResult result = OperationResult::Failed;
    DWORD error = ERROR_SUCCESS;  // the system's or the library's detail, when it gave one
    DriveLockResult lock;         // the lock's own detail
    bool attached = false;        // the drive was listed when it was last read
    AttachedDrive drive;          // the drive as last read (its state after the action)
    bool erased = false;          // reset: the password and the data are gone
};

// What a typed unlock does with the drive's sealed copy.
enum class CopyChoice {
    Keep,      // seal the password anew (the 30 days start again)
    Drop,      // keep none
    AsBefore,  // keep one only when the drive was trusted already
};

// Who asked for a lock: a person (the window, the tool), or the computer on its own (the
// service, as the computer locks, sleeps or signs out). An automatic lock writes its own events
// and marks the drive for every account of the computer (AutoLockSettings.h).
enum class LockCause { ByHand, Automatic };

// The state an action needs, apart from the drive: nothing when `state` admits `action`,
// otherwise the outcome that reports it (StateChanged, or Gone for a drive that is not read).
[[nodiscard]] std::optional<OperationResult> RefusalForState(DriveAction action, SecurityState state) noexcept;

class DriveOperations {
public:
    // `trusted` is the store this front end may use, or null (its copies are not used then).
    DriveOperations(const DriveManager& manager, const trust::TrustedPasswords* trusted);

    // The store of sealed copies this front end may use from now on; null for none.
    void UseTrustedPasswords(const trust::TrustedPasswords* trusted) noexcept { trusted_ = trusted; }
    // Where the marks of drives locked with the computer are kept (this computer's by default).
    void UseAutoLockSettings(auto_lock::AutoLockSettings settings) { autoLock_ = std::move(settings); }
    // Tests: the gate's objects, and how long a restarted drive is waited for.
    void UseGateObjects(GateObjects& objects) noexcept { gates_ = &objects; }
    void SetReturnLimit(DWORD ms) noexcept { returnLimitMs_ = ms; }
    // Tests: where the events go (the Application log otherwise). Not owned.
    void UseEventLog(const audit::EventLog& log) noexcept { log_ = &log; }
    // Set on every device arrival, so that a wait for a restarted drive looks at once; `stop`
    // ends such a wait early. Neither is owned; either may be null.
    void UseEvents(HANDLE arrived, HANDLE stop) noexcept {
        arrived_ = arrived;
        stop_ = stop;
    }

    [[nodiscard]] OperationOutcome UnlockTyped(const DriveTarget& drive, const PasswordField& password,
                                               CopyChoice copy) const;
    [[nodiscard]] OperationOutcome UnlockSealed(const DriveTarget& drive) const;
    // Forced only where a person asked for it by name, or the organisation allows it for the
    // automatic lock (LockForm, DriveLock.h).
    [[nodiscard]] OperationOutcome Lock(const DriveTarget& drive, VolumeAccess& volumes,
                                        LockCause cause = LockCause::ByHand, LockForm form = LockForm::Normal) const;
    [[nodiscard]] OperationOutcome SetPassword(const DriveTarget& drive, const PasswordField& password) const;
    [[nodiscard]] OperationOutcome ChangePassword(const DriveTarget& drive, const PasswordChangeBlock& block) const;
    [[nodiscard]] OperationOutcome RemovePassword(const DriveTarget& drive) const;
    // The erase, the restart, the new partition and volume, then the layout of the drive's own
    // units; a drive a reset erased without its volume is finished with FinishReset.
    [[nodiscard]] OperationOutcome Reset(const DriveTarget& drive) const;
    [[nodiscard]] OperationOutcome FinishReset(const DriveTarget& drive) const;
    // The drive's sealed copy and its locked-here mark deleted; the drive need not be attached.
    [[nodiscard]] OperationOutcome Forget(const DriveTarget& drive) const;

    // The drive as a fresh listing has it (see FindNamedDrive); false when it is not attached.
    [[nodiscard]] bool ReadDrive(const DriveTarget& drive, AttachedDrive& found) const;

private:
    // Steps 1 and 2: the gate, and the drive read again in a state `action` admits. Holds the
    // gate in `gate` when the action may go on; otherwise the outcome says why not.
    [[nodiscard]] std::optional<OperationOutcome> Begin(DriveAction action, const DriveTarget& drive,
                                                        DriveGate& gate, AttachedDrive& found) const;
    // Step 5: the drive read again into `outcome`, the others told.
    void Finish(const DriveTarget& drive, OperationOutcome& outcome) const;
    // After the drive refused a call: the outcome the drive's state now gives (Gone,
    // StateChanged, Failed when the state cannot be read) or `refusal` when it stands as it
    // stood; `error` is the library's detail, kept in the outcome.
    [[nodiscard]] OperationOutcome AfterRefusal(const DriveTarget& drive, SecurityState needed,
                                                OperationResult refusal, DWORD error = ERROR_SUCCESS) const;
    // The end of a reset whose erase happened: finished or not, and the new layout of the drive's
    // own units (`found`, as read before the erase).
    [[nodiscard]] OperationOutcome AfterErase(const AttachedDrive& found, const ResetOutcome& reset) const;
    // The store of sealed copies this action may use: none while the organisation's policies
    // do not allow them (the account's copies are deleted then).
    [[nodiscard]] const trust::TrustedPasswords* Store() const;
    // Waits until a restarted drive is listed again; its current target then.
    [[nodiscard]] DriveTarget WaitForReturn(const DriveTarget& drive) const;
    // Step 6: the event about the drive with `key`.
    void Record(audit::EventId id, const std::string& key) const;
    // Whether `trusted`, the store the action uses (Store()), keeps a copy for the drive.
    [[nodiscard]] static bool HasCopy(const trust::TrustedPasswords* trusted, const std::string& key);
    // The event of a copy made or gone, when the drive's copy came or went since `had` was read.
    void RecordCopyChange(const trust::TrustedPasswords* trusted, const std::string& key, bool had) const;

    const DriveManager& manager_;
    const trust::TrustedPasswords* trusted_;
    auto_lock::AutoLockSettings autoLock_;
    GateObjects* gates_ = nullptr;
    DWORD returnLimitMs_ = 20000;
    HANDLE arrived_ = nullptr;
    HANDLE stop_ = nullptr;
    const audit::EventLog* log_ = &audit::ProcessEventLog();
};
