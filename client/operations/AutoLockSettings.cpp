#include "client/operations/AutoLockSettings.h"

#include "client/trust/SealedValueName.h"
#include "common/OrganisationPolicies.h"

namespace auto_lock {

namespace {

// A drive's note is named like its sealed copy: never by the text the drive supplies.
std::optional<std::wstring> NoteName(std::string_view identityKey) { return trust::SealedValueName(identityKey); }

}  // namespace

bool AutoLockSettings::LockWithComputer() const {
    base::UniqueRegistryKey key;
    if (location_.rights->Open(location_.root, location_.settingsPath, KEY_QUERY_VALUE, key) != ERROR_SUCCESS) {
        return false;
    }
    return ReadZeroOrOne(key.get(), kLockWithComputerValue).value_or(false);
}

DWORD AutoLockSettings::SetLockWithComputer(bool on) const {
    base::UniqueRegistryKey key;
    if (const DWORD error = trust::CreateProtectedKey(*location_.rights, location_.root, location_.settingsPath,
                                                      KEY_SET_VALUE, key);
        error != ERROR_SUCCESS) {
        return error;
    }
    const DWORD value = on ? 1 : 0;
    return static_cast<DWORD>(::RegSetValueExW(key.get(), kLockWithComputerValue, 0, REG_DWORD,
                                               reinterpret_cast<const BYTE*>(&value), sizeof value));
}

DWORD AutoLockSettings::OpenSettingsKey(REGSAM access, base::UniqueRegistryKey& key) const {
    if (location_.rights->Open(location_.root, location_.settingsPath, access, key) == ERROR_SUCCESS) {
        return ERROR_SUCCESS;
    }
    return trust::CreateProtectedKey(*location_.rights, location_.root, location_.settingsPath, access, key);
}

namespace {

// One DWORD of 1 per drive, named like its sealed copy, in a key with the store's rights.
DWORD MarkDrive(const Location& location, const std::wstring& path, std::string_view identityKey) {
    const std::optional<std::wstring> name = NoteName(identityKey);
    if (!name) {
        return ERROR_INVALID_NAME;
    }
    base::UniqueRegistryKey key;
    if (const DWORD error = trust::CreateProtectedKey(*location.rights, location.root, path, KEY_SET_VALUE, key);
        error != ERROR_SUCCESS) {
        return error;
    }
    const DWORD value = 1;
    return static_cast<DWORD>(
        ::RegSetValueExW(key.get(), name->c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value));
}

// Whether the drive's value is there: ERROR_SUCCESS, ERROR_FILE_NOT_FOUND (neither key nor
// value), or the error that kept it from being read.
DWORD FindDriveMark(const Location& location, const std::wstring& path, std::string_view identityKey) {
    const std::optional<std::wstring> name = NoteName(identityKey);
    if (!name) {
        return ERROR_FILE_NOT_FOUND;  // no key of ours: nothing was marked under it
    }
    base::UniqueRegistryKey key;
    if (const DWORD opened = location.rights->Open(location.root, path, KEY_QUERY_VALUE, key);
        opened != ERROR_SUCCESS) {
        return opened;
    }
    return static_cast<DWORD>(::RegQueryValueExW(key.get(), name->c_str(), nullptr, nullptr, nullptr, nullptr));
}

DWORD UnmarkDrive(const Location& location, const std::wstring& path, std::string_view identityKey) {
    const std::optional<std::wstring> name = NoteName(identityKey);
    if (!name) {
        return ERROR_SUCCESS;  // no key of ours: nothing was marked under it
    }
    base::UniqueRegistryKey key;
    const DWORD opened = location.rights->Open(location.root, path, KEY_SET_VALUE, key);
    if (opened == ERROR_FILE_NOT_FOUND) {
        return ERROR_SUCCESS;
    }
    if (opened != ERROR_SUCCESS) {
        return opened;
    }
    const LSTATUS status = ::RegDeleteValueW(key.get(), name->c_str());
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : static_cast<DWORD>(status);
}

}  // namespace

DWORD AutoLockSettings::NoteStayedOpen(std::string_view identityKey) const {
    return MarkDrive(location_, location_.stayedOpenPath, identityKey);
}

bool AutoLockSettings::StayedOpen(std::string_view identityKey) const {
    return FindDriveMark(location_, location_.stayedOpenPath, identityKey) == ERROR_SUCCESS;
}

DWORD AutoLockSettings::ForgetStayedOpen(std::string_view identityKey) const {
    return UnmarkDrive(location_, location_.stayedOpenPath, identityKey);
}

DWORD AutoLockSettings::MarkLockedByComputer(std::string_view identityKey) const {
    return MarkDrive(location_, location_.lockedPath, identityKey);
}

bool AutoLockSettings::IsLockedByComputer(std::string_view identityKey) const {
    // A mark that cannot be read counts: the sealed copy must not undo a lock it cannot see.
    return FindDriveMark(location_, location_.lockedPath, identityKey) != ERROR_FILE_NOT_FOUND;
}

DWORD AutoLockSettings::ClearLockedByComputer(std::string_view identityKey) const {
    return UnmarkDrive(location_, location_.lockedPath, identityKey);
}

}  // namespace auto_lock
