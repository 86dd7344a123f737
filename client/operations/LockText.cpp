/*
 * Turns the outcome of a lock into the sentence the user reads: success gives an empty text, a
 * volume in use gets a text of its own with the drive letter put in, and the other two failures
 * share a general one.
 */
#include "client/operations/LockText.h"

#include "client/text/LanguageFile.h"

namespace {

// The language texts name the drive by "%1".
std::wstring WithLetter(std::wstring text, char letter) {
    const std::wstring name(1, static_cast<wchar_t>(letter));
    // The search resumes just past the inserted letter, so replaced text is not scanned again.
    for (std::wstring::size_type at = text.find(L"%1"); at != std::wstring::npos; at = text.find(L"%1", at + 1)) {
        text.replace(at, 2, name);
    }
    return text;
}

}  // namespace

std::wstring LockResultText(const DriveLockResult& result) {
    switch (result.outcome) {
        case DriveLockOutcome::Locked:
            return {};
        case DriveLockOutcome::VolumeInUse:
            return WithLetter(GetLangText(L"TIPS_Alert_Lock_Drive_In_Use"), result.letter);
        case DriveLockOutcome::VolumeUnavailable:
        case DriveLockOutcome::ResetFailed:
            break;
    }
    return GetLangText(L"TIPS_Alert_Lock_Fail");
}
