#include "DriveAccess.h"

#include "ProcessStore.h"

#include "sim/PasswordHash.h"

#include "base/Win32Handles.h"

#include <JMUsbDll.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace jmdll {

bool ConsumeFailure(jmsim::StateStore& store, const std::string& serial, const std::string& entry) {
    return store.Update([&](jmsim::SimState& state) {
        jmsim::SimDrive* drive = state.Find(serial);
        if (drive == nullptr) {
            return false;
        }
        auto failure = drive->failures.find(entry);
        if (failure == drive->failures.end()) {
            return false;
        }
        if (--failure->second <= 0) {
            drive->failures.erase(failure);
        }
        return true;
    });
}

namespace {

// Appends "SERIAL ENTRY" to the state folder's "late-answers.log", in one write.
void LogLateAnswer(const std::string& serial, const char* entry) noexcept {
    try {
        const std::wstring log = CurrentStore()->folder() + L"\\late-answers.log";
        base::UniqueFileHandle file(::CreateFileW(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) {
            return;
        }
        const std::string line = serial + " " + entry + "\r\n";
        DWORD written = 0;
        (void)::WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    } catch (...) {
        // The log is for tests; the answer comes without it.
    }
}

}  // namespace

bool OpenDrive(const char* path, const char* entry, DriveTarget& target) {
    int port = 0;
    // As a library over the system's device calls: a path that opens no device says
    // ERROR_DEVICE_NOT_CONNECTED, a chip that does not answer ERROR_IO_DEVICE.
    if (!jmsim::ParseUnitPath(path, target.serial, target.unit, &port)) {
        ::SetLastError(ERROR_DEVICE_NOT_CONNECTED);
        return false;
    }
    target.store = CurrentStore();
    jmsim::SimState state;
    if (!target.store->Read(state)) {
        ::SetLastError(ERROR_IO_DEVICE);
        return false;
    }
    const jmsim::SimDrive* drive = state.Find(target.serial);
    // A path of the drive's former enumeration names nothing any more.
    if (drive == nullptr || !drive->attached || drive->port != port) {
        ::SetLastError(ERROR_DEVICE_NOT_CONNECTED);
        return false;
    }
    if (drive->failures.count(entry) != 0) {
        (void)ConsumeFailure(*target.store, target.serial, entry);  // fails either way
        ::SetLastError(ERROR_IO_DEVICE);
        return false;
    }
    target.drive = *drive;
    auto delay = drive->delaysMs.find(entry);
    if (delay != drive->delaysMs.end() && delay->second > 0) {
        // A slow chip: the answer comes late, outside the state's lock, and never later than the
        // cap whatever the state holds. That it is on its way is written first, so that a test
        // can act while the drive answers.
        LogLateAnswer(target.serial, entry);
        ::Sleep(static_cast<DWORD>(std::min(delay->second, jmsim::kMaxDelayMs)));
    }
    return true;
}

int ChangeDrive(const DriveTarget& target,
                const std::function<int(jmsim::SimDrive&, const jmsim::VolumeFolders&)>& change) {
    int result = 0;
    bool saved = target.store->Update([&](jmsim::SimState& state) {
        jmsim::SimDrive* drive = state.Find(target.serial);
        if (drive == nullptr || !drive->attached) {
            return false;
        }
        jmsim::VolumeFolders folders(target.store->folder(), target.serial);
        result = change(*drive, folders);
        return result != 0;
    });
    return saved ? result : 0;
}

bool ReadPasswordField(const char* field32, std::string_view& password) noexcept {
    if (field32 == nullptr) {
        return false;
    }
    const void* terminator = std::memchr(field32, '\0', jmusb::kPasswordBytes);
    if (terminator == nullptr || terminator == field32) {
        return false;
    }
    password = std::string_view(field32, static_cast<const char*>(terminator) - field32);
    return true;
}

void LogLoginAttempt(const char* path, std::string_view password) noexcept {
    try {
        std::string serial;
        jmsim::Unit unit = jmsim::Unit::Disk;
        const bool named = jmsim::ParseUnitPath(path, serial, unit);
        // The log is in a folder every local user may read: it never holds the password, only a
        // salted digest a test can check a password it knows against.
        std::string line = named ? serial.substr(0, 16) : std::string("?");
        if (!password.empty()) {
            jmsim::StoredPassword digest;
            if (!jmsim::HashPassword(password, digest)) {
                return;
            }
            constexpr char kDigits[] = "0123456789abcdef";
            line += ' ';
            for (const std::uint8_t byte : digest.salt) {
                line += kDigits[byte >> 4];
                line += kDigits[byte & 15];
            }
            line += ' ';
            for (const std::uint8_t byte : digest.digest) {
                line += kDigits[byte >> 4];
                line += kDigits[byte & 15];
            }
        }
        line += "\r\n";
        std::wstring log = CurrentStore()->folder();
        log.append(L"\\logins.log");
        base::UniqueFileHandle file(::CreateFileW(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) {
            return;
        }
        // One line, written at once so that lines never mix.
        DWORD written = 0;
        (void)::WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    } catch (...) {
        // The log is for tests; an attempt goes on without it.
    }
}

}  // namespace jmdll
