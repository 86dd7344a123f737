#include "ChipReset.h"

#include "sim/DeviceBroadcast.h"
#include "sim/DrivePaths.h"
#include "sim/DriveLifecycle.h"
#include "sim/StateStore.h"

#include <windows.h>

namespace jmdll {
namespace {

struct ReattachJob {
    std::shared_ptr<jmsim::StateStore> store;
    std::string serial;
    std::uint32_t unitMask = 0;
    bool announceRemoval = true;
    DWORD delayMs = kReattachDelayMs;
};

std::uint64_t SystemTimeNow() {
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    return (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

// Attaches the drive again unless someone else (plug, unplug, remove, another process) took it
// over meanwhile.
bool Reattach(jmsim::StateStore& store, const std::string& serial, std::uint32_t& unitMask) {
    bool reattached = false;
    (void)store.Update([&](jmsim::SimState& state) {
        jmsim::SimDrive* drive = state.Find(serial);
        if (drive == nullptr || drive->attached || drive->resetStarted == 0) {
            return false;
        }
        if (drive->reenumerates) {
            drive->port = drive->port % jmsim::kMaxPort + 1;  // back under another path
        }
        jmsim::AttachDrive(*drive);
        unitMask = jmsim::UnitMask(*drive);
        reattached = true;
        return true;
    });
    return reattached;
}

DWORD WINAPI ReattachThread(void* parameter) {
    HMODULE self = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(&ReattachThread), &self);
    {
        std::unique_ptr<ReattachJob> job(static_cast<ReattachJob*>(parameter));
        try {
            if (job->announceRemoval) {
                jmsim::BroadcastDeviceChange(jmsim::DeviceEvent::RemoveComplete, job->unitMask);
            }
            ::Sleep(job->delayMs);
            std::uint32_t mask = job->unitMask;
            if (Reattach(*job->store, job->serial, mask)) {
                jmsim::BroadcastDeviceChange(jmsim::DeviceEvent::Arrival, mask);
            }
        } catch (...) {
            // Nothing may leave a thread routine; a later look at the drive finishes the reset.
        }
    }
    // Drops the reference taken for this thread by StartReattach: the code stays loaded until here.
    ::FreeLibraryAndExitThread(self, 0);
    return 0;
}

// Starts the thread that finishes a reset; false when it could not be started.
bool StartReattach(std::unique_ptr<ReattachJob> job) {
    // One more reference to this module, owned by the thread and dropped as it exits.
    HMODULE self = nullptr;
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&ReattachThread),
                              &self)) {
        return false;
    }
    HANDLE thread = ::CreateThread(nullptr, 0, ReattachThread, job.get(), 0, nullptr);
    if (thread == nullptr) {
        ::FreeLibrary(self);
        return false;
    }
    (void)job.release();  // the thread owns it now
    ::CloseHandle(thread);
    return true;
}

}  // namespace

bool ResetChip(const std::shared_ptr<jmsim::StateStore>& store, const std::string& serial) {
    auto job = std::make_unique<ReattachJob>();
    job->store = store;
    job->serial = serial;
    bool detached = store->Update([&](jmsim::SimState& state) {
        jmsim::SimDrive* drive = state.Find(serial);
        if (drive == nullptr || !drive->attached) {
            return false;
        }
        jmsim::VolumeFolders folders(store->folder(), serial);
        (void)jmsim::DetachDrive(*drive, folders);
        drive->resetStarted = SystemTimeNow();
        job->unitMask = jmsim::UnitMask(*drive);
        return true;
    });
    if (!detached) {
        return false;
    }
    if (!StartReattach(std::move(job))) {
        // No thread: the chip still comes back, only without its events.
        std::uint32_t mask = 0;
        (void)Reattach(*store, serial, mask);
        return false;
    }
    return true;
}

void FinishStaleResets(const std::shared_ptr<jmsim::StateStore>& store, const jmsim::SimState& state) {
    std::uint64_t now = SystemTimeNow();
    constexpr std::uint64_t kStaleTicks = static_cast<std::uint64_t>(kStaleResetMs) * 10000;
    for (const jmsim::SimDrive& drive : state.drives) {
        if (drive.attached || drive.resetStarted == 0 || now - drive.resetStarted < kStaleTicks) {
            continue;
        }
        auto job = std::make_unique<ReattachJob>();
        job->store = store;
        job->serial = drive.serial;
        job->unitMask = jmsim::UnitMask(drive);
        job->announceRemoval = false;
        job->delayMs = 0;
        (void)StartReattach(std::move(job));
    }
}

}  // namespace jmdll
