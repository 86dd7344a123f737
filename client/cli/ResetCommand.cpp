// reset: a locked drive whose password was forgotten is erased and gets a new exFAT volume,
// through the drive operation (client/operations/DriveOperations.h): the drive found again by its
// identity key after the chip's restart, the other drives never touched. Everything on it is
// lost, so the person types the drive's identity key first (or a script gives it with
// --confirm KEY).

#include "client/cli/ActionOutcome.h"
#include "client/cli/ToolRun.h"
#include "client/cli/ToolTexts.h"
#include "client/drives/TextConversion.h"

#include <cwctype>

namespace {

bool SameKey(const std::string& key, const std::wstring& typed) {
    std::wstring trimmed = typed;
    while (!trimmed.empty() && std::iswspace(trimmed.back())) {
        trimmed.pop_back();
    }
    const std::wstring wide = ToWide(key);
    if (wide.empty() || wide.size() != trimmed.size()) {
        return false;
    }
    for (std::size_t i = 0; i < wide.size(); ++i) {
        if (std::towupper(wide[i]) != std::towupper(trimmed[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

ToolExit RunReset(const ToolRun& run, const AttachedDrive& drive) {
    // As in the window, where the reset is offered on the locked drive's page only: an open
    // drive's password is removed instead, without losing its files.
    if (const std::optional<ToolExit> ended = RefuseByState(run, DriveAction::Reset, drive)) {
        return *ended;
    }
    // Refused before the person types the key: nothing is asked for that cannot be done.
    if (const std::optional<ToolExit> ended = RefuseByPolicy(run, DriveAction::Reset, drive)) {
        return *ended;
    }
    const std::wstring key = ToWide(drive.target.key);
    std::wstring confirmation = run.arguments.confirmKey;
    if (!run.arguments.confirmGiven) {
        if (!run.console.InputIsConsole()) {
            return run.Finish(ToolExit::Refused, &drive, ToolText(L"CLI_Reset_Needs_Key"),
                              ToolReason::ConfirmationMissing);
        }
        run.console.Error(ToolText(L"CLI_Reset_Warning", DriveName(drive)));
        if (run.console.ReadAnswerLine(ToolText(L"CLI_Reset_Type_Key", key), confirmation) ==
            ToolConsole::LineRead::Failed) {
            return run.Finish(ToolExit::Failure, &drive, ToolText(L"CLI_Password_Not_Read"),
                              ToolReason::InputUnreadable, ::GetLastError());
        }
    }
    if (!SameKey(drive.target.key, confirmation)) {
        return run.Finish(ToolExit::Refused, &drive, ToolText(L"CLI_Reset_Key_Mismatch", key),
                          ToolReason::ConfirmationMismatch);
    }
    if (!run.arguments.json) {
        run.console.Out(ToolText(L"TIPS_Notice_Initting"));
    }
    // No window receives the device arrivals: the operation lists the drives every second instead.
    OperationOutcome outcome = run.operations.Reset(drive.target);
    if (outcome.result == OperationResult::ResetUnfinished) {
        // The person agreed to the erase, which has happened: the new volume is tried once more,
        // as the window does when its owner agrees to finish.
        outcome = run.operations.FinishReset(outcome.attached ? outcome.drive.target : drive.target);
    }
    return FinishAction(run, DriveAction::Reset, drive, outcome, L"CLI_Done_Reset");
}
