#pragma once
// Whether this computer's drives lock when it locks, sleeps or signs out, which drives stayed
// open at such a moment because files on them were in use, and which were locked then.
//
// One setting for the computer, off unless turned on, and notes per drive, all below
// HKEY_LOCAL_MACHINE in keys with the rights of the trusted store (client/trust/StoreKeyRights.h):
// SYSTEM and the Administrators alone, high label. The window and the tool (elevated) write the
// setting; the service (SYSTEM) reads it and writes the notes; the window shows a note once and
// deletes it. A drive the service locked is marked for every account of the computer (each
// account's own "locked here" mark lives in its hive, which the service does not write): no
// front end opens it with a sealed copy until its password is typed again. An ordinary program
// can neither turn the lock off behind the owner's back, nor plant a note, nor take a mark away. Ordinary users cannot make keys below the machine's software key, so nobody sets the
// keys up before the suite does; a key that was there before is given the rights again whenever
// it is written.
//
// Window-free; any thread.

#include "client/trust/StoreKeyRights.h"

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace auto_lock {

inline constexpr const wchar_t* kSettingsKeyPath = L"Software\\Halvenmoor\\VelquoraSSD\\Settings";
inline constexpr const wchar_t* kLockWithComputerValue = L"LockWithComputer";
inline constexpr const wchar_t* kStayedOpenKeyPath = L"Software\\Halvenmoor\\VelquoraSSD\\StayedOpen";
inline constexpr const wchar_t* kLockedWithComputerKeyPath = L"Software\\Halvenmoor\\VelquoraSSD\\LockedWithComputer";

// The one place where an organisation's policy, when it sets one, overrides the owner's choice.
[[nodiscard]] constexpr bool AutoLockWanted(bool setting, std::optional<bool> forcedByPolicy) noexcept {
    return forcedByPolicy.has_value() ? *forcedByPolicy : setting;
}

struct Location {
    HKEY root = HKEY_LOCAL_MACHINE;
    std::wstring settingsPath = kSettingsKeyPath;
    std::wstring stayedOpenPath = kStayedOpenKeyPath;
    std::wstring lockedPath = kLockedWithComputerKeyPath;
    std::shared_ptr<trust::KeyRights> rights = std::make_shared<trust::SystemKeyRights>();
};

class AutoLockSettings {
public:
    explicit AutoLockSettings(Location location = {}) : location_(std::move(location)) {}

    // The owner's choice: off when nothing (or anything but a DWORD of 0 or 1) is stored.
    [[nodiscard]] bool LockWithComputer() const;
    // ERROR_SUCCESS, or the Win32 error (the setting is as it was then).
    [[nodiscard]] DWORD SetLockWithComputer(bool on) const;
    // Makes the settings key with its rights when it is missing, opened for `access`: the service
    // watches it for changes (RegNotifyChangeKeyValue needs a key that exists).
    [[nodiscard]] DWORD OpenSettingsKey(REGSAM access, base::UniqueRegistryKey& key) const;

    // The drive stayed open when the computer locked, slept or signed out: files were in use.
    [[nodiscard]] DWORD NoteStayedOpen(std::string_view identityKey) const;
    [[nodiscard]] bool StayedOpen(std::string_view identityKey) const;
    // ERROR_SUCCESS also when there was no note.
    [[nodiscard]] DWORD ForgetStayedOpen(std::string_view identityKey) const;

    // The drive was locked when the computer locked, slept or signed out: no sealed copy opens it
    // until its password is typed (then the mark goes).
    [[nodiscard]] DWORD MarkLockedByComputer(std::string_view identityKey) const;
    // Also true when the marks cannot be read: a typed password still opens the drive.
    [[nodiscard]] bool IsLockedByComputer(std::string_view identityKey) const;
    // ERROR_SUCCESS also when there was no mark.
    [[nodiscard]] DWORD ClearLockedByComputer(std::string_view identityKey) const;

    [[nodiscard]] const Location& location() const noexcept { return location_; }

private:
    Location location_;
};

}  // namespace auto_lock
