#pragma once
// What the service does when the computer locks, sleeps or signs out, decided apart from its
// effects: which controls it accepts, which notifications lock the drives, what it does with
// each drive, and what a lock's outcome leaves behind.
//
// With the setting off the service accepts exactly the controls it always did (stop and shutdown
// once running) and nothing else changes. With it on it also accepts session changes and power
// events; a session that locks or signs out, or the computer suspending, locks every open drive
// that has a password through the operations the window and the tool use. A drive whose files
// are open is not forced unless the organisation allows forced locks: it stays open, and a note
// tells the window to say so.

#include "client/operations/DriveOperations.h"
#include "common/DriveRecord.h"

#include <windows.h>

#include <optional>

enum class ComputerMoment {
    None,           // anything else: an unlock, a log-on, a resume, a console or remote change
    SessionLocked,  // WTS_SESSION_LOCK
    SignedOut,      // WTS_SESSION_LOGOFF
    Suspending,     // PBT_APMSUSPEND
};

[[nodiscard]] constexpr ComputerMoment MomentOf(DWORD control, DWORD eventType) noexcept {
    if (control == SERVICE_CONTROL_SESSIONCHANGE) {
        switch (eventType) {
            case WTS_SESSION_LOCK: return ComputerMoment::SessionLocked;
            case WTS_SESSION_LOGOFF: return ComputerMoment::SignedOut;
            default: return ComputerMoment::None;
        }
    }
    if (control == SERVICE_CONTROL_POWEREVENT && eventType == PBT_APMSUSPEND) {
        return ComputerMoment::Suspending;
    }
    return ComputerMoment::None;
}

// Whether a control asks for the drives to be locked now. A notification that arrives after the
// setting was turned off (the SCM may still hold one) locks nothing.
[[nodiscard]] constexpr bool LocksDrives(DWORD control, DWORD eventType, bool autoLockWanted) noexcept {
    return autoLockWanted && MomentOf(control, eventType) != ComputerMoment::None;
}

// The controls a status report names: none while starting; stop and shutdown otherwise; and,
// while running with the setting on, session changes and power events.
[[nodiscard]] constexpr DWORD AcceptedControls(DWORD state, bool autoLockWanted) noexcept {
    if (state == SERVICE_START_PENDING) {
        return 0;
    }
    DWORD accepted = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN;
    if (autoLockWanted && state == SERVICE_RUNNING) {
        accepted |= SERVICE_ACCEPT_SESSIONCHANGE | SERVICE_ACCEPT_POWEREVENT;
    }
    return accepted;
}

// Only an open drive with a password can be locked; every other drive is left as it is.
[[nodiscard]] constexpr bool LocksDriveIn(SecurityState state) noexcept { return state == SecurityState::Unlocked; }

// The organisation's forced-lock policy (common/OrganisationPolicies.h): allowed, the automatic
// lock dismounts volumes with files open after flushing them; not set or not allowed, it never
// forces.
[[nodiscard]] constexpr LockForm AutoLockForm(std::optional<bool> forcedLockAllowed) noexcept {
    return forcedLockAllowed.value_or(false) ? LockForm::Forced : LockForm::Normal;
}

enum class AutoLockEffect {
    Locked,      // the drive restarted locked
    StayedOpen,  // files were open on it: nothing was forced, and the note is written
    Untouched,   // another program acts on it, it went, or it changed meanwhile
    Failed,      // the drive or the system failed the lock
};

[[nodiscard]] constexpr AutoLockEffect EffectOf(OperationResult result) noexcept {
    switch (result) {
        case OperationResult::Done: return AutoLockEffect::Locked;
        case OperationResult::VolumeInUse: return AutoLockEffect::StayedOpen;
        case OperationResult::InUse:
        case OperationResult::Gone:
        case OperationResult::StateChanged: return AutoLockEffect::Untouched;
        default: return AutoLockEffect::Failed;
    }
}
