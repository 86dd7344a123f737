// status: every drive of the brand, or the one named, with its identity key, letters, state and
// space.

#include "client/cli/JsonText.h"
#include "client/cli/ToolReport.h"
#include "client/cli/ToolRun.h"
#include "client/cli/ToolTexts.h"
#include "client/drives/CapacityFigures.h"
#include "client/drives/TextConversion.h"
#include "client/operations/AutoLockSettings.h"
#include "client/operations/DriveGate.h"
#include "client/text/LanguageFile.h"
#include "client/text/UiLanguage.h"

#include <optional>

namespace {

// The words a person reads for a state, looked up by key; StateName gives the fixed ones for
// scripts. Both failure states fall through to the unknown text.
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
    // The gate is a temporary that lives only for this statement; kept in a variable it would stay
    // taken for longer. Any state other than InUse answers false.
    return DriveGate::Take(drive.target.key).state() == DriveGate::State::InUse;
}

// Every letter of the drive, its data volume's first: "E: F:"; "-" for none.
std::wstring LettersText(const AttachedDrive& drive) {
    std::wstring text;
    for (char letter : drive.letters) {
        text += text.empty() ? L"" : L" ";
        text += {static_cast<wchar_t>(letter), L':'};
    }
    return text.empty() ? L"-" : text;
}

// The line's words for a policy set to `value`: what it makes of the drives here.
const wchar_t* PolicyLineKey(const PolicyDefinition& definition, bool value) noexcept {
    struct Words {
        std::optional<bool> OrganisationPolicies::*field;
        const wchar_t* whenOne;
        const wchar_t* whenZero;
    };
    static constexpr Words kWords[] = {
        {&OrganisationPolicies::trustedUnlockAllowed, L"CLI_Policy_Trusted_Unlock_On", L"CLI_Policy_Trusted_Unlock_Off"},
        {&OrganisationPolicies::lockWithComputer, L"CLI_Policy_Lock_With_Computer_On", L"CLI_Policy_Lock_With_Computer_Off"},
        {&OrganisationPolicies::forcedLockAllowed, L"CLI_Policy_Forced_Lock_On", L"CLI_Policy_Forced_Lock_Off"},
        {&OrganisationPolicies::resetAllowed, L"CLI_Policy_Reset_On", L"CLI_Policy_Reset_Off_Status"},
    };
    for (const Words& words : kWords) {
        if (words.field == definition.field) {
            return value ? words.whenOne : words.whenZero;
        }
    }
    return nullptr;
}

// The policies as JSON: each by its registry value's name, true, false or null (not set).
std::string PoliciesJson(const OrganisationPolicies& policies) {
    JsonObject object;
    for (const PolicyDefinition& definition : kPolicyDefinitions) {
        const std::optional<bool>& value = policies.*definition.field;
        const std::string name = ToNarrow(definition.valueName);
        if (value) {
            object.Bool(name, *value);
        } else {
            object.Null(name);
        }
    }
    return object.Text();
}

// One line for each policy the organisation set, after the drives.
void PrintPolicies(const ToolRun& run) {
    for (const PolicyDefinition& definition : kPolicyDefinitions) {
        const std::optional<bool>& value = run.policies.*definition.field;
        if (const wchar_t* key = value ? PolicyLineKey(definition, *value) : nullptr) {
            run.console.Out(ToolText(L"CLI_Policy_Set", GetLangText(key)));
        }
    }
}

}  // namespace

ToolExit RunStatus(const ToolRun& run, const std::vector<AttachedDrive>& drives) {
    const bool autoLock = AutoLockInForce(run.policies);
    if (run.arguments.json) {
        std::vector<std::string> listed;
        for (const AttachedDrive& drive : drives) {
            listed.push_back(DriveJson(drive, run.IsTrusted(drive), InUse(drive)));
        }
        JsonObject details;
        details.Bool("autoLock", autoLock).Raw("policies", PoliciesJson(run.policies));
        return ReportEnd(run.arguments, run.console, ToolEnd{}, {}, "drives", JsonList(listed), details);
    }
    if (drives.empty()) {
        run.console.Out(ToolText(L"CLI_No_Drive"));
        run.console.Out(AutoLockStatusLine(autoLock));
        PrintPolicies(run);
        return ToolExit::Success;
    }
    for (const AttachedDrive& drive : drives) {
        std::wstring line = ToWide(drive.target.key) + L"  " + LettersText(drive) +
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
    PrintPolicies(run);
    return ToolExit::Success;
}
