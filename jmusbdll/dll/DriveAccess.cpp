#include "DriveAccess.h"

#include "ProcessStore.h"

#include <JMUsbDll.h>

#include <windows.h>

#include <algorithm>
#include <cstring>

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

bool OpenDrive(const char* path, const char* entry, DriveTarget& target) {
    if (!jmsim::ParseUnitPath(path, target.serial, target.unit)) {
        return false;
    }
    target.store = CurrentStore();
    jmsim::SimState state;
    if (!target.store->Read(state)) {
        return false;
    }
    const jmsim::SimDrive* drive = state.Find(target.serial);
    if (drive == nullptr || !drive->attached) {
        return false;
    }
    if (drive->failures.count(entry) != 0) {
        (void)ConsumeFailure(*target.store, target.serial, entry);  // fails either way
        return false;
    }
    target.drive = *drive;
    auto delay = drive->delaysMs.find(entry);
    if (delay != drive->delaysMs.end() && delay->second > 0) {
        // A slow chip: the answer comes late, outside the state's lock, and never later than the
        // cap whatever the state holds.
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

}  // namespace jmdll
