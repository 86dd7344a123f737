// auto-lock on|off: whether this computer's drives lock when it locks, sleeps or signs out. The
// service follows the setting as soon as it is written (client/operations/AutoLockSettings.h);
// while the organisation's policy decides it, the setting is not written.

#include "client/cli/JsonText.h"
#include "client/cli/ToolReport.h"
#include "client/cli/ToolRun.h"
#include "client/cli/ToolTexts.h"
#include "client/operations/AutoLockSettings.h"

std::wstring AutoLockStatusLine(bool on) { return ToolText(on ? L"CLI_AutoLock_On" : L"CLI_AutoLock_Off"); }

bool AutoLockInForce(const OrganisationPolicies& policies) {
    return auto_lock::AutoLockWanted(auto_lock::AutoLockSettings().LockWithComputer(), policies.lockWithComputer);
}

ToolExit RunAutoLock(const ToolArguments& arguments, const ToolConsole& console, const OrganisationPolicies& policies) {
    const auto_lock::AutoLockSettings settings;
    const bool byPolicy = policies.lockWithComputer.has_value();
    ToolEnd end;
    std::wstring message;
    if (arguments.autoLock && byPolicy) {
        end = ToolEnd{ToolExit::Refused, ToolReason::Policy};
        message = ToolText(L"CLI_AutoLock_By_Policy");
    } else if (arguments.autoLock) {
        const DWORD error = settings.SetLockWithComputer(*arguments.autoLock);
        if (error != ERROR_SUCCESS) {
            end = ToolEnd{ToolExit::Failure, ToolReason::Failure, error};
            message = ToolText(L"CLI_AutoLock_Not_Saved", std::to_wstring(error));
        }
    }
    const bool setting = settings.LockWithComputer();
    const bool inForce = auto_lock::AutoLockWanted(setting, policies.lockWithComputer);
    if (end.code == ToolExit::Success) {
        message = AutoLockStatusLine(inForce);
        if (byPolicy) {
            message += L"\r\n" + ToolText(L"CLI_Policy_Set", ToolText(*policies.lockWithComputer
                                                                      ? L"CLI_Policy_Lock_With_Computer_On"
                                                                      : L"CLI_Policy_Lock_With_Computer_Off"));
        }
    }
    JsonObject details;
    details.Bool("autoLock", inForce).Bool("setting", setting).Bool("setByOrganisation", byPolicy);
    return ReportEnd(arguments, console, end, message, "drive", "null", details);
}
