// status: every drive of the brand with its identity key, letters, state and space.

#include "client/cli/JsonText.h"
#include "client/cli/ToolRun.h"
#include "client/cli/ToolTexts.h"
#include "client/drives/CapacityFigures.h"
#include "client/drives/TextConversion.h"
#include "client/operations/AutoLockSettings.h"
#include "client/operations/DriveGate.h"
#include "client/text/UiLanguage.h"

namespace {

const wchar_t* StateKey(SecurityState state) noexcept {
    switch (state) {
        case SecurityState::NoPassword: return L"CLI_State_No_Password";
        case SecurityState::Unlocked: return L"CLI_State_Unlocked";
        case SecurityState::Locked: return L"CLI_State_Locked";
        case SecurityState::UnrecognizedReply:
        case SecurityState::QueryFailed: break;
    }
    return L"CLI_State_Unknown";
}

// Another program acts on the drive now: what it shows may be about to change. Looking takes
// the gate for an instant and lets it go.
bool InUse(const AttachedDrive& drive) {
    return DriveGate::Take(drive.target.key).state() == DriveGate::State::InUse;
}

}  // namespace

ToolExit RunStatus(const ToolRun& run) {
    const std::vector<AttachedDrive> drives = ListAttachedDrives(run.manager);
    const bool autoLock = auto_lock::AutoLockSettings().LockWithComputer();
    if (run.arguments.json) {
        std::string list = "[";
        for (std::size_t i = 0; i < drives.size(); ++i) {
            if (i != 0) {
                list += ',';
            }
            list += DriveJson(drives[i], run.IsTrusted(drives[i]), InUse(drives[i]));
        }
        list += "]";
        JsonObject object;
        object.String("command", "status").String("result", ExitName(ToolExit::Success)).Number("exitCode", 0);
        object.Raw("drives", list).Bool("autoLock", autoLock);
        run.console.Out(ToWide(object.Text()));
        return ToolExit::Success;
    }
    if (drives.empty()) {
        run.console.Out(ToolText(L"CLI_No_Drive"));
        run.console.Out(AutoLockStatusLine(autoLock));
        return ToolExit::Success;
    }
    for (const AttachedDrive& drive : drives) {
        std::wstring line = ToWide(drive.target.key) + L"  " + (drive.letters.empty() ? L"-" : DriveName(drive)) +
                            L"  " + ToolText(StateKey(drive.state));
        if (run.IsTrusted(drive)) {
            line += L"  " + ToolText(L"CLI_State_Trusted");
        }
        if (InUse(drive)) {
            line += L"  " + ToolText(L"CLI_State_In_Use");
        }
        if (drive.spaceKnown && drive.totalBytes >= kMinimumListedBytes) {
            const CapacityCaptions captions = MakeCapacityCaptions(GetUiLanguage(), drive.totalBytes, drive.freeBytes);
            line += L"  " + captions.total + L", " + captions.free;
        }
        run.console.Out(line);
    }
    run.console.Out(AutoLockStatusLine(autoLock));
    return ToolExit::Success;
}
