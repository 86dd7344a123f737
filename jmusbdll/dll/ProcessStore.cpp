#include "ProcessStore.h"

#include "base/Win32Handles.h"

namespace jmdll {

std::shared_ptr<jmsim::StateStore> CurrentStore() {
    static base::CriticalSection lock;
    static std::shared_ptr<jmsim::StateStore> store;
    std::wstring folder = jmsim::StateFolderFromEnvironment();
    base::CriticalSectionLock hold(lock);
    if (!store || store->folder() != folder) {
        store = std::make_shared<jmsim::StateStore>(folder);
    }
    return store;
}

}  // namespace jmdll
