// unlock --trusted and forget: the drives trusted on this computer from a command line. The
// sealed copy is the one the window keeps, read only when a script asks for it by name; the
// operation holds the rules (client/operations/DriveOperations.h): a copy the locked drive
// refuses is deleted, and once every 30 days the password is typed instead.

#include "client/cli/ActionOutcome.h"
#include "client/cli/ToolRun.h"
#include "client/cli/ToolTexts.h"

ToolExit RunUnlockTrusted(const ToolRun& run, const AttachedDrive& drive) {
    if (const std::optional<ToolExit> ended = RefuseByState(run, DriveAction::UnlockSealed, drive)) {
        return *ended;  // already open: a log-on script goes on, and the copy is not read
    }
    if (const std::optional<ToolExit> ended = RefuseByPolicy(run, DriveAction::UnlockSealed, drive)) {
        return *ended;
    }
    if (run.trusted == nullptr) {
        return run.Finish(ToolExit::Refused, &drive, ToolText(L"CLI_Trust_Other_Account"), ToolReason::OtherAccount);
    }
    const OperationOutcome outcome = run.operations.UnlockSealed(drive.target);
    return FinishAction(run, DriveAction::UnlockSealed, drive, outcome, L"CLI_Done_Unlock_Trusted");
}

ToolExit RunForget(const ToolRun& run, const AttachedDrive& drive) {
    if (!run.policies.TrustedUnlockAllowed()) {
        // Every copy of the account went when the command started: none is left to forget.
        return run.Finish(ToolExit::Success, &drive, ToolText(L"CLI_Forget_None", DriveName(drive)), ToolReason::Policy);
    }
    if (run.trusted == nullptr) {
        return run.Finish(ToolExit::Refused, &drive, ToolText(L"CLI_Trust_Other_Account"), ToolReason::OtherAccount);
    }
    // Forgetting a drive that has no copy ends as success too: a script that makes sure no copy
    // is left needs no test before it.
    const OperationOutcome outcome = run.operations.Forget(drive.target);
    switch (outcome.result) {
        case OperationResult::Done:
            return run.Finish(ToolExit::Success, &drive, ToolText(L"CLI_Done_Forget", DriveName(drive)));
        case OperationResult::NoSealedCopy:
            return run.Finish(ToolExit::Success, &drive, ToolText(L"CLI_Forget_None", DriveName(drive)),
                              ToolReason::NothingToForget);
        default:
            return FinishAction(run, DriveAction::Forget, drive, outcome, L"CLI_Done_Forget");
    }
}
