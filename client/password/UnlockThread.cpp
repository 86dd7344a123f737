#include "client/password/UnlockThread.h"

#include "client/window/WorkerMessages.h"
#include "common/DriveManager.h"

DWORD WINAPI UnlockThread(void* argument) noexcept {
    auto* manager = static_cast<DriveManager*>(argument);
    DriveManager::PathBuffer path;
    PasswordField password;
    HWND window = nullptr;
    {
        // The window holds the mutex until the block is complete; a later click rewrites the
        // block only after this copy.
        base::MutexLock lock(manager->workerMutex.get(), INFINITE);
        if (!lock.held()) {
            return 0;
        }
        path = manager->workerDrive.path;
        password = manager->workerPassword;
        manager->workerPassword.Clear();
        window = manager->workerWindow;
    }
    const sdk::EntryTable* entries = manager->entries();
    const int result = entries != nullptr ? entries->AP_Login(path.bytes, password.bytes) : 0;
    password.Clear();
    ::PostMessageW(window, result != 0 ? WM_LOGIN_OK : WM_LOGIN_FAIL, 0, 0);
    return 0;
}
