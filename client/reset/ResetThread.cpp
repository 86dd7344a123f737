#include "client/reset/ResetThread.h"

#include "client/reset/ReturnedDrive.h"
#include "client/window/WorkerMessages.h"
#include "common/DriveManager.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr DWORD kPauseAfterChipResetMs = 2000;
constexpr DWORD kPollIntervalMs = 100;

struct PathTable {
    char paths[jmusb::kPathTableEntries][jmusb::kPathBytes] = {};
};

// The drive with the job's key in a listing of this thread's own, with its current path.
bool ListReturnedDrive(const DriveManager& manager, const DriveManager::WorkerDrive& drive,
                       DriveManager::PathBuffer& current) {
    auto table = std::make_unique<PathTable>();
    DriveRecordList records;
    manager.EnumerateInto(table->paths, records);
    std::vector<std::string> paths;
    paths.reserve(jmusb::kPathTableEntries);
    for (int index = 0; index < jmusb::kPathTableEntries; ++index) {
        paths.emplace_back(table->paths[index], strnlen(table->paths[index], jmusb::kPathBytes - 1));
    }
    const std::optional<std::string> found = FindReturnedDrive(
        records, paths, std::string(drive.key, strnlen(drive.key, sizeof drive.key)),
        std::string(drive.path.bytes, strnlen(drive.path.bytes, sizeof drive.path.bytes)));
    if (!found) {
        return false;
    }
    current = DriveManager::PathBuffer{};
    std::memcpy(current.bytes, found->data(), found->size() < jmusb::kPathBytes ? found->size() : jmusb::kPathBytes - 1);
    return true;
}

// Waits until the window has seen the drive attach again and this thread finds it by its key;
// false when it has not come back within the manager's limit.
bool WaitForReturn(DriveManager& manager, const DriveManager::WorkerDrive& drive, DriveManager::PathBuffer& current) {
    const ULONGLONG deadline = ::GetTickCount64() + manager.resetReturnLimitMs.load();
    ::Sleep(kPauseAfterChipResetMs);
    for (;;) {
        ::Sleep(kPollIntervalMs);
        if (manager.reattached.load() != 0 && ListReturnedDrive(manager, drive, current)) {
            return true;
        }
        if (::GetTickCount64() >= deadline) {
            return false;
        }
    }
}

bool RunReset(DriveManager& manager, DriveManager::WorkerDrive& drive) {
    const sdk::EntryTable* entries = manager.entries();
    if (entries == nullptr) {
        return false;
    }
    DriveManager::PathBuffer path = drive.path;
    if (entries->AP_EraseSecurityInfo(path.bytes) == 0) {
        return false;  // nothing else touches the drive
    }
    manager.reattached = 0;
    path = drive.path;
    (void)entries->JMChipRstEx(path.bytes);  // the drive detaches and comes back
    DriveManager::PathBuffer current;
    if (!WaitForReturn(manager, drive, current)) {
        return false;  // gone, or another drive stands in its place: nothing is formatted
    }
    drive.path = current;
    {
        // The window's handler of the job's end acts on this same drive.
        base::MutexLock lock(manager.workerMutex.get(), INFINITE);
        manager.resetDrive.path = current;
    }
    return manager.PartitionDrive(current) != 0 && manager.FormatDrive(current) != 0;
}

}  // namespace

DWORD WINAPI ResetThread(void* argument) noexcept {
    auto* manager = static_cast<DriveManager*>(argument);
    DriveManager::WorkerDrive drive;
    HWND window = nullptr;
    {
        base::MutexLock lock(manager->workerMutex.get(), INFINITE);
        if (!lock.held()) {
            manager->resetBusy = 0;
            return 0;
        }
        drive = manager->resetDrive;
        window = manager->workerWindow;
    }
    bool succeeded = false;
    try {
        succeeded = RunReset(*manager, drive);
    } catch (...) {
        succeeded = false;  // nothing leaves the thread routine
    }
    manager->resetBusy = 0;
    if (succeeded) {
        ::SendMessageW(window, WM_RESET_DONE, 0, 0);
    } else {
        ::PostMessageW(window, WM_RESET_FAIL, 0, 0);
    }
    return 0;
}
