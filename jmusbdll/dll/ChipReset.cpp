#include "ChipReset.h"

#include "sim/DeviceBroadcast.h"
#include "sim/DriveLifecycle.h"
#include "sim/StateStore.h"

#include <windows.h>

namespace jmdll {
namespace {

struct ResetJob {
    std::shared_ptr<jmsim::StateStore> store;
    std::string serial;
    std::uint32_t unitMask = 0;
};

// Attaches the drive again unless someone else (unplug, remove) took it over meanwhile.
bool Reattach(jmsim::StateStore& store, const std::string& serial, std::uint32_t& unitMask) {
    bool reattached = false;
    (void)store.Update([&](jmsim::SimState& state) {
        jmsim::SimDrive* drive = state.Find(serial);
        if (drive == nullptr || drive->attached || !drive->resetting) {
            return false;
        }
        jmsim::AttachDrive(*drive);
        unitMask = jmsim::UnitMask(*drive);
        reattached = true;
        return true;
    });
    return reattached;
}

DWORD WINAPI ResetThread(void* parameter) {
    HMODULE self = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(&ResetThread), &self);
    {
        std::unique_ptr<ResetJob> job(static_cast<ResetJob*>(parameter));
        try {
            jmsim::BroadcastDeviceChange(jmsim::DeviceEvent::RemoveComplete, job->unitMask);
            ::Sleep(kReattachDelayMs);
            std::uint32_t mask = job->unitMask;
            if (Reattach(*job->store, job->serial, mask)) {
                jmsim::BroadcastDeviceChange(jmsim::DeviceEvent::Arrival, mask);
            }
        } catch (...) {
            // Nothing may leave a thread routine; the drive then stays detached until plugged.
        }
    }
    // Drops the reference taken for this thread in ResetChip; the module stays loaded until here.
    ::FreeLibraryAndExitThread(self, 0);
    return 0;
}

}  // namespace

bool ResetChip(const std::shared_ptr<jmsim::StateStore>& store, const std::string& serial) {
    auto job = std::make_unique<ResetJob>();
    job->store = store;
    job->serial = serial;
    bool detached = store->Update([&](jmsim::SimState& state) {
        jmsim::SimDrive* drive = state.Find(serial);
        if (drive == nullptr || !drive->attached) {
            return false;
        }
        jmsim::VolumeFolders folders(store->folder(), serial);
        (void)jmsim::DetachDrive(*drive, folders);
        drive->resetting = true;
        job->unitMask = jmsim::UnitMask(*drive);
        return true;
    });
    if (!detached) {
        return false;
    }
    // One more reference to this module, owned by the thread and dropped as it exits.
    HMODULE self = nullptr;
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&ResetThread),
                              &self)) {
        std::uint32_t mask = 0;
        (void)Reattach(*store, serial, mask);
        return false;
    }
    HANDLE thread = ::CreateThread(nullptr, 0, ResetThread, job.get(), 0, nullptr);
    if (thread == nullptr) {
        ::FreeLibrary(self);
        std::uint32_t mask = 0;
        (void)Reattach(*store, serial, mask);
        return false;
    }
    job.release();  // the thread owns it now
    ::CloseHandle(thread);
    return true;
}

}  // namespace jmdll
