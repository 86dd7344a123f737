#include "client/window/ProcessDriveManager.h"

#include <memory>
#include <new>

namespace {

// Destroyed at process exit, after the entry point has returned.
std::unique_ptr<DriveManager> processDriveManager;

}  // namespace

DriveManager* AcquireProcessDriveManager() {
    if (!processDriveManager) {
        processDriveManager.reset(new (std::nothrow) DriveManager());
    }
    return processDriveManager.get();
}

void ReleaseProcessDriveManager() noexcept {
    // The window's jobs have ended with the window (its runner waits for them).
    processDriveManager.reset();
}

bool ProcessDriveManagerExists() noexcept {
    return processDriveManager != nullptr;
}
