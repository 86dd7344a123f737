/*
 * Gives each exit code the fixed word that scripts read; a number outside the enumeration is
 * reported as "failure".
 */
#include "client/cli/ToolExit.h"

const char* ExitName(ToolExit code) noexcept {
    switch (code) {
        case ToolExit::Success: return "success";
        case ToolExit::Usage: return "usage";
        case ToolExit::NoSuchDrive: return "no-such-drive";
        case ToolExit::WrongPassword: return "wrong-password";
        case ToolExit::DriveInUse: return "drive-in-use";
        case ToolExit::Refused: return "refused";
        case ToolExit::Failure: return "failure";
        case ToolExit::NotElevated: return "not-elevated";
    }
    return "failure";
}
