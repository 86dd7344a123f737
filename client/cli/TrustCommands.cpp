// unlock --trusted, forget and trusted: the drives trusted on this computer from a command line. The
// sealed copy is the one the window keeps, read only when a script asks for it by name; the
// operation holds the rules (client/operations/DriveOperations.h): a copy the locked drive
// refuses is deleted, and once every 30 days the password is typed instead.

#include "client/cli/ActionOutcome.h"
#include "client/cli/JsonText.h"
#include "client/cli/ToolReport.h"
#include "client/cli/ToolRun.h"
#include "client/cli/ToolTexts.h"
#include "client/drives/TextConversion.h"

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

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
    JsonObject details;
    switch (outcome.result) {
        case OperationResult::Done:
            details.Strings("forgotten", {drive.target.key});
            return run.Finish(ToolExit::Success, &drive, ToolText(L"CLI_Done_Forget", DriveName(drive)),
                              ToolReason::ByCode, ERROR_SUCCESS, details);
        case OperationResult::NoSealedCopy:
            details.Strings("forgotten", {});
            return run.Finish(ToolExit::Success, &drive, ToolText(L"CLI_Forget_None", DriveName(drive)),
                              ToolReason::NothingToForget, ERROR_SUCCESS, details);
        default:
            return FinishAction(run, DriveAction::Forget, drive, outcome, L"CLI_Done_Forget");
    }
}

namespace {

// The copy's time as the person's clock shows it: "2024-05-01 14:03".
std::wstring LocalTimeText(std::uint64_t units) {
    FILETIME time{static_cast<DWORD>(units & 0xFFFFFFFFu), static_cast<DWORD>(units >> 32)};
    SYSTEMTIME universal{};
    SYSTEMTIME local{};
    if (!::FileTimeToSystemTime(&time, &universal) || !::SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local)) {
        return L"?";
    }
    wchar_t text[32] = {};
    std::swprintf(text, 32, L"%04u-%02u-%02u %02u:%02u", local.wYear, local.wMonth, local.wDay, local.wHour,
                  local.wMinute);
    return text;
}

// The same moment for a script, in UTC: "2024-05-01T12:03:00Z".
std::string UniversalTimeText(std::uint64_t units) {
    FILETIME time{static_cast<DWORD>(units & 0xFFFFFFFFu), static_cast<DWORD>(units >> 32)};
    SYSTEMTIME universal{};
    if (!::FileTimeToSystemTime(&time, &universal)) {
        return {};
    }
    char text[32] = {};
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02uZ", universal.wYear, universal.wMonth,
                  universal.wDay, universal.wHour, universal.wMinute, universal.wSecond);
    return text;
}

const AttachedDrive* AttachedWithKey(const std::vector<AttachedDrive>& drives, const std::string& key) {
    for (const AttachedDrive& drive : drives) {
        if (drive.target.key == key) {
            return &drive;
        }
    }
    return nullptr;
}

std::string CopyJson(const trust::StoredCopy& copy, const AttachedDrive* drive) {
    JsonObject object;
    object.String("key", copy.identityKey);
    const std::string typed =
        copy.state == trust::SealedCopy::State::Opened ? UniversalTimeText(copy.lastTypedUnlock) : std::string();
    if (typed.empty()) {
        object.Null("lastTypedUnlock");
    } else {
        object.String("lastTypedUnlock", typed);
    }
    object.Bool("opens", copy.state == trust::SealedCopy::State::Opened).Bool("lockedHere", copy.lockedHere);
    object.Bool("attached", drive != nullptr);
    std::vector<std::string> letters;
    if (drive != nullptr) {
        for (const char letter : drive->letters) {
            letters.emplace_back(1, letter);
        }
    }
    object.Strings("letters", letters);
    return object.Text();
}

std::wstring CopyLine(const trust::StoredCopy& copy, const AttachedDrive* drive) {
    std::wstring line = ToWide(copy.identityKey) + L"  ";
    line += copy.state == trust::SealedCopy::State::Opened
                ? ToolText(L"CLI_Trusted_Last_Typed", LocalTimeText(copy.lastTypedUnlock))
                : ToolText(L"CLI_Trusted_Unreadable");
    line += L"  ";
    // The line starts with the key: an attached drive is named by its data letter alone.
    if (drive == nullptr) {
        line += ToolText(L"CLI_Trusted_Not_Attached");
    } else if (!drive->dataLetters.empty()) {
        line += ToolText(L"CLI_Trusted_Attached", std::wstring{static_cast<wchar_t>(drive->dataLetters.front()), L':'});
    } else {
        line += ToolText(L"CLI_Trusted_Attached", ToWide(copy.identityKey));
    }
    return line;
}

}  // namespace

ToolExit RunTrusted(const ToolRun& run) {
    auto end = [&](ToolExit code, ToolReason reason, DWORD error, const std::wstring& message) {
        return ReportEnd(run.arguments, run.console, ToolEnd{code, reason, error}, message, "copies", "[]");
    };
    if (run.trusted == nullptr) {
        return end(ToolExit::Refused, ToolReason::OtherAccount, ERROR_SUCCESS, ToolText(L"CLI_Trust_Other_Account"));
    }
    std::vector<trust::StoredCopy> copies;
    if (const DWORD error = run.trusted->List(copies); error != ERROR_SUCCESS) {
        return end(ToolExit::Failure, ToolReason::ByCode, error, ToolText(L"CLI_Trusted_Store_Unreadable"));
    }
    const std::vector<AttachedDrive> drives = ListAttachedDrives(run.manager);
    if (run.arguments.json) {
        std::vector<std::string> listed;
        for (const trust::StoredCopy& copy : copies) {
            listed.push_back(CopyJson(copy, AttachedWithKey(drives, copy.identityKey)));
        }
        return ReportEnd(run.arguments, run.console, ToolEnd{}, {}, "copies", JsonList(listed));
    }
    if (copies.empty()) {
        run.console.Out(ToolText(L"CLI_Trusted_None"));
    }
    for (const trust::StoredCopy& copy : copies) {
        run.console.Out(CopyLine(copy, AttachedWithKey(drives, copy.identityKey)));
    }
    return ToolExit::Success;
}

ToolExit RunForgetDetached(const ToolRun& run, const std::wstring& name) {
    if (run.trusted == nullptr) {
        return run.Finish(ToolExit::Refused, nullptr, ToolText(L"CLI_Trust_Other_Account"), ToolReason::OtherAccount);
    }
    std::vector<trust::StoredCopy> copies;
    if (const DWORD error = run.trusted->List(copies); error != ERROR_SUCCESS) {
        return run.Finish(ToolExit::Failure, nullptr, ToolText(L"CLI_Trusted_Store_Unreadable"), ToolReason::ByCode,
                          error);
    }
    // Only a key given in full finds a copy; what finds none is not repeated: it may be a
    // password typed in the wrong place.
    std::vector<std::string> forgotten;
    std::wstring said;
    for (const trust::StoredCopy& copy : copies) {
        if (!NamesIdentityKey(copy.identityKey, name)) {
            continue;
        }
        AttachedDrive named;
        named.target.key = copy.identityKey;
        const OperationOutcome outcome = run.operations.Forget(named.target);
        if (outcome.result != OperationResult::Done && outcome.result != OperationResult::NoSealedCopy) {
            return FinishAction(run, DriveAction::Forget, named, outcome, L"CLI_Done_Forget");
        }
        forgotten.push_back(copy.identityKey);
        if (!said.empty()) {
            said += L'\n';
        }
        said += ToolText(L"CLI_Done_Forget", ToWide(copy.identityKey));
    }
    JsonObject details;
    details.Strings("forgotten", forgotten);
    if (said.empty()) {
        return run.Finish(ToolExit::Success, nullptr, ToolText(L"CLI_Forget_Key_None"), ToolReason::NothingToForget,
                          ERROR_SUCCESS, details);
    }
    return run.Finish(ToolExit::Success, nullptr, said, ToolReason::ByCode, ERROR_SUCCESS, details);
}
