// unlock --trusted and forget: the drives trusted on this computer from a command line. The
// sealed copy is the one the window keeps (client/trust), read only when a script asks for it
// by name; its rules are the window's: a copy that does not open the drive is deleted, and once
// every 30 days the password is typed instead, so that its owner does not forget it.

#include "client/cli/ToolRun.h"
#include "client/cli/ToolTexts.h"
#include "client/password/PasswordCalls.h"
#include "client/reset/VolumeRescan.h"
#include "client/trust/CopyFollowsDrive.h"

ToolExit RunUnlockTrusted(const ToolRun& run, const AttachedDrive& drive) {
    if (drive.state == SecurityState::Unlocked) {
        // Already open, as for a typed unlock: a log-on script goes on, and the copy is not read.
        return run.Finish(ToolExit::Success, &drive, ToolText(L"CLI_Done_Unlock", DriveName(drive)));
    }
    if (drive.state != SecurityState::Locked) {
        return run.Finish(ToolExit::Refused, &drive, ToolText(L"CLI_Refused_Not_Locked", DriveName(drive)));
    }
    if (run.trusted == nullptr) {
        return run.Finish(ToolExit::Refused, &drive, ToolText(L"CLI_Trust_Other_Account"));
    }
    const trust::TrustedPasswords& store = *run.trusted;
    PasswordField password;
    const trust::SealedCopy copy = store.Load(drive.target.key, password);
    switch (copy.state) {
        case trust::SealedCopy::State::None:
            return run.Finish(ToolExit::Refused, &drive, ToolText(L"CLI_Trust_No_Copy", DriveName(drive)));
        case trust::SealedCopy::State::Unreadable:
            // Not this account's, or damaged: it can never open the drive here.
            trust::CopyAfterSealedUnlockFailed(store, drive.target.key);
            return run.Finish(ToolExit::Refused, &drive, ToolText(L"CLI_Trust_Copy_Failed", DriveName(drive)));
        case trust::SealedCopy::State::Opened:
            break;
    }
    if (store.TypedUnlockDue(copy)) {
        // The copy stays: a typed unlock that succeeds seals it anew and the 30 days start again.
        password.Clear();
        return run.Finish(ToolExit::Refused, &drive, ToolText(L"CLI_Trust_Monthly_Check", DriveName(drive)));
    }
    const bool unlocked = UnlockDrive(Entries(run), drive.target, password);
    password.Clear();
    if (!unlocked) {
        // Changed elsewhere: the copy goes and nothing retries, as in the window.
        trust::CopyAfterSealedUnlockFailed(store, drive.target.key);
        return run.Finish(ToolExit::WrongPassword, &drive, ToolText(L"CLI_Trust_Copy_Failed", DriveName(drive)));
    }
    (void)RescanVolumes();
    const AttachedDrive after = Relisted(run, drive);
    return run.Finish(ToolExit::Success, &after, ToolText(L"CLI_Done_Unlock_Trusted", DriveName(after)));
}

ToolExit RunForget(const ToolRun& run, const AttachedDrive& drive) {
    if (run.trusted == nullptr) {
        return run.Finish(ToolExit::Refused, &drive, ToolText(L"CLI_Trust_Other_Account"));
    }
    // Forgetting a drive that has no copy ends as success too: a script that makes sure no copy
    // is left needs no test before it.
    const bool had = run.trusted->IsTrusted(drive.target.key);
    if (run.trusted->Forget(drive.target.key) != ERROR_SUCCESS) {
        return run.Finish(ToolExit::Failure, &drive, ToolText(L"CLI_Forget_Failed", DriveName(drive)));
    }
    return run.Finish(ToolExit::Success, &drive,
                      ToolText(had ? L"CLI_Done_Forget" : L"CLI_Forget_None", DriveName(drive)));
}
