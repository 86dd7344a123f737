/*
 * Keeps one state store for the whole process, replaced when the environment names another folder,
 * and finds the folder of the module that holds this code.
 */
#include "ProcessStore.h"

#include "base/Win32Handles.h"

namespace jmdll {

std::shared_ptr<jmsim::StateStore> CurrentStore() {
    static base::CriticalSection lock;
    static std::shared_ptr<jmsim::StateStore> store;
    std::wstring folder = jmsim::StateFolderFromEnvironment();
    base::CriticalSectionLock hold(lock);
    // Compared and replaced under the lock, so threads share one store; callers still holding the
    // old one keep it alive.
    if (!store || store->folder() != folder) {
        store = std::make_shared<jmsim::StateStore>(folder);
    }
    return store;
}

std::wstring LibraryFolder() {
    HMODULE self = nullptr;
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              reinterpret_cast<LPCWSTR>(&LibraryFolder), &self)) {
        return {};
    }
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(self, path, MAX_PATH);
    // A length of MAX_PATH means the path was cut short.
    if (length == 0 || length >= MAX_PATH) {
        return {};
    }
    const std::wstring file(path, length);
    return file.substr(0, file.find_last_of(L'\\'));
}

}  // namespace jmdll
