/*
 * Turns reasons and exit codes into the words of the JSON "reason" field, through two plain
 * switches with no shared state. DefaultReason comes first when a caller left the reason at
 * ByCode, and ReasonName then gives the word: DriveInUse becomes InUse, then "inUse". Neither
 * switch has a default case, so a compiler that checks enum switches can point out an enumerator
 * added without its line.
 */
#include "client/cli/ToolReason.h"

// The words are string literals, so the pointer stays valid for the whole run and the caller frees
// nothing. Scripts branch on them, so changing one breaks those scripts even though everything
// here still builds.
const char* ReasonName(ToolReason reason) noexcept {
    switch (reason) {
        // ByCode shares null with None: passed in unresolved, it would be reported like a plain
        // success, with no word at all.
        case ToolReason::ByCode:
        case ToolReason::None: return nullptr;
        case ToolReason::Usage: return "usage";
        case ToolReason::NoCommand: return "noCommand";
        case ToolReason::UnknownCommand: return "unknownCommand";
        case ToolReason::UnknownOption: return "unknownOption";
        case ToolReason::MissingValue: return "missingValue";
        case ToolReason::ExtraArgument: return "extraArgument";
        case ToolReason::PasswordOnCommandLine: return "passwordOnCommandLine";
        case ToolReason::SeveralDrives: return "severalDrives";
        case ToolReason::NoConsole: return "noConsole";
        case ToolReason::NoSuchDrive: return "noSuchDrive";
        case ToolReason::NoDrive: return "noDrive";
        case ToolReason::Unplugged: return "unplugged";
        case ToolReason::WrongPassword: return "wrongPassword";
        case ToolReason::StoredCopyRefused: return "storedCopyRefused";
        case ToolReason::InUse: return "inUse";
        case ToolReason::LockObjectForeign: return "lockObjectForeign";
        case ToolReason::VolumeInUse: return "volumeInUse";
        case ToolReason::Refused: return "refused";
        case ToolReason::NotLocked: return "notLocked";
        case ToolReason::NotUnlocked: return "notUnlocked";
        case ToolReason::HasPassword: return "hasPassword";
        case ToolReason::SameKeyTwice: return "sameKeyTwice";
        case ToolReason::Policy: return "policy";
        case ToolReason::PasswordRule: return "passwordRule";
        case ToolReason::PasswordEmpty: return "passwordEmpty";
        case ToolReason::PasswordsDiffer: return "passwordsDiffer";
        case ToolReason::ConfirmationMissing: return "confirmationMissing";
        case ToolReason::ConfirmationMismatch: return "confirmationMismatch";
        case ToolReason::NoStoredCopy: return "noStoredCopy";
        case ToolReason::StoredCopyUnreadable: return "storedCopyUnreadable";
        case ToolReason::TypedUnlockDue: return "typedUnlockDue";
        case ToolReason::LockedHere: return "lockedHere";
        case ToolReason::OtherAccount: return "otherAccount";
        case ToolReason::Failure: return "failure";
        case ToolReason::StateUnknown: return "stateUnknown";
        case ToolReason::DriveFailed: return "driveFailed";
        case ToolReason::RestartFailed: return "restartFailed";
        case ToolReason::ResetUnfinished: return "resetUnfinished";
        case ToolReason::NoLibrary: return "noLibrary";
        case ToolReason::InputUnreadable: return "inputUnreadable";
        case ToolReason::NotElevated: return "notElevated";
        case ToolReason::AlreadyUnlocked: return "alreadyUnlocked";
        case ToolReason::AlreadyLocked: return "alreadyLocked";
        case ToolReason::NothingToForget: return "nothingToForget";
    }
    // Reached only by a value outside the enumerators, for instance one cast from an integer; it
    // still yields a word rather than null.
    return "failure";
}

// Does not return ByCode, so one call is enough before ReasonName.
ToolReason DefaultReason(ToolExit code) noexcept {
    switch (code) {
        // A success that did nothing, such as AlreadyLocked, has to be named by the caller; from
        // the code alone it comes out as None.
        case ToolExit::Success: return ToolReason::None;
        case ToolExit::Usage: return ToolReason::Usage;
        case ToolExit::NoSuchDrive: return ToolReason::NoSuchDrive;
        case ToolExit::WrongPassword: return ToolReason::WrongPassword;
        case ToolExit::DriveInUse: return ToolReason::InUse;
        case ToolExit::Refused: return ToolReason::Refused;
        case ToolExit::Failure: return ToolReason::Failure;
        case ToolExit::NotElevated: return ToolReason::NotElevated;
    }
    return ToolReason::Failure;
}
