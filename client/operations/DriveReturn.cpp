#include "client/operations/DriveReturn.h"

#include "client/drives/ReturnedDrive.h"

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>


namespace {

constexpr DWORD kPauseAfterChipResetMs = 2000;
// Without an arrival the drives are listed again this often: a caller without a window learns
// of no arrival at all.
constexpr DWORD kLookIntervalMs = 1000;

struct PathTable {
    char paths[jmusb::kPathTableEntries][jmusb::kPathBytes] = {};
};

}  // namespace

// The drive with the job's key in a listing of this thread's own, with its current path.
bool FindDriveAgain(const DriveManager& manager, const DriveTarget& drive, DriveManager::PathBuffer& current) {
    auto table = std::make_unique<PathTable>();
    DriveRecordList records;
    manager.EnumerateInto(table->paths, records);
    std::vector<std::string> paths;
    paths.reserve(jmusb::kPathTableEntries);
    for (int index = 0; index < jmusb::kPathTableEntries; ++index) {
        paths.emplace_back(table->paths[index], strnlen(table->paths[index], jmusb::kPathBytes - 1));
    }
    const std::optional<std::string> found = FindReturnedDrive(
        records, paths, drive.key, std::string(drive.path.bytes, strnlen(drive.path.bytes, sizeof drive.path.bytes)));
    if (!found) {
        return false;
    }
    current = DriveManager::PathBuffer{};
    std::memcpy(current.bytes, found->data(), found->size() < jmusb::kPathBytes ? found->size() : jmusb::kPathBytes - 1);
    return true;
}

namespace {

// Waits for `ms` or until `stop` is set; false when it was set.
bool PauseUnlessStopped(HANDLE stop, DWORD ms) {
    if (stop == nullptr) {
        ::Sleep(ms);
        return true;
    }
    return ::WaitForSingleObject(stop, ms) == WAIT_TIMEOUT;
}

}  // namespace

// Until the drive is listed again under its key (true), the limit passes or `stop` is set.
bool WaitForDriveBack(const DriveManager& manager, const DriveTarget& drive, HANDLE arrived, HANDLE stop, DWORD limitMs,
                   DriveManager::PathBuffer& current) {
    const ULONGLONG deadline = ::GetTickCount64() + limitMs;
    if (!PauseUnlessStopped(stop, kPauseAfterChipResetMs)) {
        return false;
    }
    for (;;) {
        if (FindDriveAgain(manager, drive, current)) {
            return true;
        }
        const ULONGLONG now = ::GetTickCount64();
        if (now >= deadline) {
            return false;
        }
        const DWORD wait = static_cast<DWORD>(deadline - now < kLookIntervalMs ? deadline - now : kLookIntervalMs);
        HANDLE events[2] = {};
        DWORD count = 0;
        if (stop != nullptr) {
            events[count++] = stop;
        }
        if (arrived != nullptr) {
            events[count++] = arrived;
        }
        if (count == 0) {
            ::Sleep(wait);
            continue;
        }
        const DWORD woken = ::WaitForMultipleObjects(count, events, FALSE, wait);
        if (stop != nullptr && woken == WAIT_OBJECT_0) {
            return false;
        }
        if (woken == WAIT_FAILED) {
            ::Sleep(wait);  // the listing goes on at its interval
        }
    }
}

