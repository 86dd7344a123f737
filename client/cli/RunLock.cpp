// lock: the unlocked drive locked without unplugging it, through the drive operation: its
// volumes flushed and locked, then the chip restarted. Volumes held open by other programs stop
// it before anything is reset, and the programs are named where the system tells; --force
// dismounts such volumes, and the programs lose their open files. A locked drive is locked
// already: a script that locks at log-off goes on.

#include "client/cli/ActionOutcome.h"
#include "client/cli/ToolRun.h"
#include "client/cli/ToolTexts.h"
#include "client/operations/LockText.h"

#include <string>
#include <vector>

namespace {

// The string holds one drive letter per character: "EF" becomes "E: F:", and an empty string gives
// empty text.
std::wstring LetterNames(const std::string& letters) {
    std::wstring names;
    for (const char letter : letters) {
        names += names.empty() ? L"" : L" ";
        names += static_cast<wchar_t>(letter);
        names += L':';
    }
    return names;
}

// Splits the same string for JSON, one entry per letter: "EF" becomes "E" and "F", without the
// colon that LetterNames adds.
std::vector<std::string> LetterList(const std::string& letters) {
    std::vector<std::string> list;
    for (const char letter : letters) {
        list.emplace_back(1, letter);
    }
    return list;
}

// "notepad.exe (1234), backup.exe (88)"
std::wstring HolderNames(const std::vector<VolumeHolder>& holders) {
    std::wstring names;
    for (const VolumeHolder& holder : holders) {
        names += names.empty() ? L"" : L", ";
        // A holder without a program name is shown by its process id alone, as "(88)".
        if (!holder.program.empty()) {
            names += holder.program + L" ";
        }
        names += L"(" + std::to_wstring(holder.processId) + L")";
    }
    return names;
}

std::string HoldersJson(const std::vector<VolumeHolder>& holders) {
    std::vector<std::string> listed;
    for (const VolumeHolder& holder : holders) {
        JsonObject object;
        object.Number("processId", holder.processId).Text("program", holder.program);
        listed.push_back(object.Text());
    }
    return JsonList(listed);
}

// A drive found locked is a success, whether RunLock sees it before the operation or FinishLock
// after it; only the latter has details to pass on.
ToolExit AlreadyLocked(const ToolRun& run, const AttachedDrive& drive, const JsonObject& details = JsonObject()) {
    return run.Finish(ToolExit::Success, &drive, ToolText(L"CLI_Already_Locked", DriveName(drive)),
                      ToolReason::AlreadyLocked, ERROR_SUCCESS, details);
}

// Turns the operation's outcome into text, JSON details and an exit code. Results without words of
// their own here leave the switch and end in FinishAction.
ToolExit FinishLock(const ToolRun& run, const AttachedDrive& named, const OperationOutcome& outcome) {
    const DriveLockResult& lock = outcome.lock;
    // The drive as the operation last found it, so that its state below is the newer one; the
    // drive as first listed stands in when none is attached.
    const AttachedDrive& drive = outcome.attached ? outcome.drive : named;
    JsonObject details;
    // With --force the field is there even when no volume was cut off, as an empty list; without
    // --force it is left out.
    if (run.arguments.force) {
        details.Strings("dismountedWithFilesOpen", LetterList(lock.dismountedInUse));
    }
    std::wstring said;
    // Ends in a line break because the texts below are appended to it.
    if (!lock.dismountedInUse.empty()) {
        said = ToolText(L"CLI_Lock_Files_Cut_Off", LetterNames(lock.dismountedInUse)) + L"\n";
    }
    switch (outcome.result) {
        case OperationResult::Done:
            return run.Finish(ToolExit::Success, &drive, said + ToolText(L"CLI_Done_Lock", DriveName(drive)),
                              ToolReason::ByCode, ERROR_SUCCESS, details);
        case OperationResult::StateChanged:
            // The state changed to the one asked for, so this counts as success; another state is
            // left to FinishAction.
            if (drive.state == SecurityState::Locked) {
                return AlreadyLocked(run, drive, details);
            }
            break;
        case OperationResult::VolumeInUse:
            said += LockResultText(lock);
            // Holders that could not be found out are null in the JSON, distinct from a list that
            // is known and empty.
            if (lock.holdersKnown) {
                details.Raw("holders", HoldersJson(lock.holders));
                if (!lock.holders.empty()) {
                    said += L"\n" + ToolText(L"CLI_Lock_Holders", HolderNames(lock.holders));
                }
            } else {
                details.Null("holders");
            }
            // Not offered to someone who has already used --force.
            if (!run.arguments.force) {
                said += L"\n" + ToolText(L"CLI_Lock_Force_Hint");
            }
            return run.Finish(ToolExit::DriveInUse, &drive, said, ToolReason::VolumeInUse, outcome.error, details);
        default:
            break;
    }
    // Only the cut-off line can be in the text here, since the volume-in-use case has returned;
    // its closing line break is dropped.
    if (!said.empty()) {
        run.console.Error(said.substr(0, said.size() - 1));  // the programs lost their files all the same
    }
    return FinishAction(run, DriveAction::Lock, named, outcome, L"CLI_Done_Lock", details);
}

}  // namespace

// The locked state is tested before RefuseByState, so that it ends as a success whatever that
// check makes of it.
ToolExit RunLock(const ToolRun& run, const AttachedDrive& drive) {
    if (drive.state == SecurityState::Locked) {
        return AlreadyLocked(run, drive);
    }
    if (const std::optional<ToolExit> ended = RefuseByState(run, DriveAction::Lock, drive)) {
        return *ended;
    }
    // Declared outside the choice below because the reference may be bound to it and must stay
    // valid through the lock.
    SystemVolumeAccess systemVolumes(SystemVolumeAccess::HolderSearch::On);
    VolumeAccess& volumes = run.volumes != nullptr ? *run.volumes : systemVolumes;
    const OperationOutcome outcome = run.operations.Lock(drive.target, volumes, LockCause::ByHand,
                                                         run.arguments.force ? LockForm::Forced : LockForm::Normal);
    return FinishLock(run, drive, outcome);
}
