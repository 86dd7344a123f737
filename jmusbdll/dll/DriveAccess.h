#pragma once
// How an entry reaches the drive its path names: the path is parsed, the drive looked up in the
// shared state, and a failure injected for the entry is consumed.

#include "sim/DrivePaths.h"
#include "sim/SimDrive.h"
#include "sim/StateStore.h"
#include "sim/VolumeFolders.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace jmdll {

struct DriveTarget {
    std::shared_ptr<jmsim::StateStore> store;
    std::string serial;
    jmsim::Unit unit = jmsim::Unit::Disk;
    jmsim::SimDrive drive;  // as the state held it when the target was opened
};

// False (the entry answers 0) when the path is not a unit path, the drive is unknown or
// detached (the thread's last error ERROR_DEVICE_NOT_CONNECTED), or the state cannot be read or
// a failure of `entry` was injected for it, one of them then used up (ERROR_IO_DEVICE).
[[nodiscard]] bool OpenDrive(const char* path, const char* entry, DriveTarget& target);

// Uses up one injected failure of `entry` on the drive; false when none was pending.
[[nodiscard]] bool ConsumeFailure(jmsim::StateStore& store, const std::string& serial, const std::string& entry);

// Runs `change` on the drive under the state's lock and saves when it returns non-zero; the
// entry answers what `change` returned, or 0 when the drive went away or saving failed.
[[nodiscard]] int ChangeDrive(const DriveTarget& target,
                              const std::function<int(jmsim::SimDrive&, const jmsim::VolumeFolders&)>& change);

// A password field: 32 bytes holding a NUL. False for a field without one, or an empty one.
[[nodiscard]] bool ReadPasswordField(const char* field32, std::string_view& password) noexcept;

// Appends "SERIAL SALT DIGEST" (the password's salted PBKDF2-HMAC-SHA256 digest as the drives
// keep it, in hexadecimal; "SERIAL" alone for an empty or unreadable field) to the state folder's
// "logins.log"; a path that names no unit is logged as "?".
void LogLoginAttempt(const char* path, std::string_view password) noexcept;

}  // namespace jmdll
