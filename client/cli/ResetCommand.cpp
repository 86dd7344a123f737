// reset: a locked drive whose password was forgotten is erased and gets a new exFAT volume,
// through the window's reset job (client/reset/ResetJob.h): the drive found again by its
// identity key after the chip's restart, the other drives never touched. Everything on it is
// lost, so the person types the drive's identity key first (or a script gives it with
// --confirm KEY).

#include "client/cli/ToolRun.h"
#include "client/cli/ToolTexts.h"
#include "client/drives/TextConversion.h"
#include "client/reset/ResetJob.h"
#include "client/trust/CopyFollowsDrive.h"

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
    if (drive.state != SecurityState::Locked) {
        return run.Finish(ToolExit::Refused, &drive, ToolText(L"CLI_Refused_Not_Locked", DriveName(drive)));
    }
    const std::wstring key = ToWide(drive.target.key);
    std::wstring confirmation = run.arguments.confirmKey;
    if (!run.arguments.confirmGiven) {
        if (!run.console.InputIsConsole()) {
            return run.Finish(ToolExit::Refused, &drive, ToolText(L"CLI_Reset_Needs_Key"));
        }
        run.console.Error(ToolText(L"CLI_Reset_Warning", DriveName(drive)));
        if (run.console.ReadAnswerLine(ToolText(L"CLI_Reset_Type_Key", key), confirmation) ==
            ToolConsole::LineRead::Failed) {
            return run.Finish(ToolExit::Failure, &drive, ToolText(L"CLI_Password_Not_Read"));
        }
    }
    if (!SameKey(drive.target.key, confirmation)) {
        return run.Finish(ToolExit::Refused, &drive, ToolText(L"CLI_Reset_Key_Mismatch", key));
    }
    if (!run.arguments.json) {
        run.console.Out(ToolText(L"TIPS_Notice_Initting"));
    }
    // No window receives the device arrivals: the job lists the drives every second instead.
    ResetOutcome outcome = ResetDrive(run.manager, drive.target, nullptr, nullptr);
    if (outcome.erased && !outcome.finished) {
        // The person agreed to the erase, which has happened: the new volume is tried once more,
        // as the window does when its owner agrees to finish.
        outcome = FinishReset(run.manager, outcome.drive);
    }
    if ((outcome.erased || outcome.finished) && run.trusted != nullptr) {
        // The password is gone with the data, whether or not the new volume came.
        trust::CopyAfterPasswordGone(*run.trusted, drive.target.key);
    }
    if (!outcome.finished) {
        return run.Finish(ToolExit::Failure, &drive, ToolText(L"TIPS_Alert_Reseting_Fail"));
    }
    if (SettleResetLayout(run.manager, outcome.drive, drive.cdromSeen)) {
        (void)WaitUntilListed(run.manager, drive.target.key, kDriveReturnLimitMs);
    }
    const AttachedDrive after = Relisted(run, drive);
    return run.Finish(ToolExit::Success, &after, ToolText(L"CLI_Done_Reset", DriveName(after)));
}
