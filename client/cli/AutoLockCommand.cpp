// auto-lock on|off: whether this computer's drives lock when it locks, sleeps or signs out. The
// service follows the setting as soon as it is written (client/operations/AutoLockSettings.h).

#include "client/cli/JsonText.h"
#include "client/cli/ToolRun.h"
#include "client/cli/ToolTexts.h"
#include "client/drives/TextConversion.h"
#include "client/operations/AutoLockSettings.h"

std::wstring AutoLockStatusLine(bool on) { return ToolText(on ? L"CLI_AutoLock_On" : L"CLI_AutoLock_Off"); }

ToolExit RunAutoLock(const ToolArguments& arguments, const ToolConsole& console) {
    const auto_lock::AutoLockSettings settings;
    ToolExit code = ToolExit::Success;
    std::wstring message;
    if (arguments.autoLock) {
        const DWORD error = settings.SetLockWithComputer(*arguments.autoLock);
        if (error != ERROR_SUCCESS) {
            code = ToolExit::Failure;
            message = ToolText(L"CLI_AutoLock_Not_Saved", std::to_wstring(error));
        }
    }
    const bool on = settings.LockWithComputer();
    if (code == ToolExit::Success) {
        message = AutoLockStatusLine(on);
    }
    if (code == ToolExit::Success && !arguments.json) {
        console.Out(message);
    } else {
        console.Error(message);
    }
    if (arguments.json) {
        JsonObject object;
        object.String("command", CommandName(arguments.command))
            .String("result", ExitName(code))
            .Number("exitCode", static_cast<int>(code))
            .Null("drive")
            .Bool("autoLock", on);
        console.Out(ToWide(object.Text()));
    }
    return code;
}
