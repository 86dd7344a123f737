#include "client/operations/AutoLockSettings.h"

#include "client/trust/SealedValueName.h"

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
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof value;
    if (::RegQueryValueExW(key.get(), kLockWithComputerValue, nullptr, &type, reinterpret_cast<BYTE*>(&value),
                           &size) != ERROR_SUCCESS) {
        return false;
    }
    return type == REG_DWORD && size == sizeof value && value == 1;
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

DWORD AutoLockSettings::NoteStayedOpen(std::string_view identityKey) const {
    const std::optional<std::wstring> name = NoteName(identityKey);
    if (!name) {
        return ERROR_INVALID_NAME;
    }
    base::UniqueRegistryKey key;
    if (const DWORD error = trust::CreateProtectedKey(*location_.rights, location_.root, location_.stayedOpenPath,
                                                      KEY_SET_VALUE, key);
        error != ERROR_SUCCESS) {
        return error;
    }
    const DWORD value = 1;
    return static_cast<DWORD>(
        ::RegSetValueExW(key.get(), name->c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value));
}

bool AutoLockSettings::StayedOpen(std::string_view identityKey) const {
    const std::optional<std::wstring> name = NoteName(identityKey);
    base::UniqueRegistryKey key;
    if (!name || location_.rights->Open(location_.root, location_.stayedOpenPath, KEY_QUERY_VALUE, key) != ERROR_SUCCESS) {
        return false;
    }
    return ::RegQueryValueExW(key.get(), name->c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

DWORD AutoLockSettings::ForgetStayedOpen(std::string_view identityKey) const {
    const std::optional<std::wstring> name = NoteName(identityKey);
    if (!name) {
        return ERROR_SUCCESS;  // no key of ours: nothing was noted under it
    }
    base::UniqueRegistryKey key;
    const DWORD opened = location_.rights->Open(location_.root, location_.stayedOpenPath, KEY_SET_VALUE, key);
    if (opened == ERROR_FILE_NOT_FOUND) {
        return ERROR_SUCCESS;
    }
    if (opened != ERROR_SUCCESS) {
        return opened;
    }
    const LSTATUS status = ::RegDeleteValueW(key.get(), name->c_str());
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : static_cast<DWORD>(status);
}

}  // namespace auto_lock
