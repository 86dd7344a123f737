#pragma once
// The state store of this process, for the state folder currently named by the environment.

#include "sim/StateStore.h"

#include <memory>

namespace jmdll {

// Re-reads the folder's name at every call, so a process that switches JMBRIDGE_STATE_DIR (a
// test) gets the store of the new folder. The store stays valid until the folder changes.
[[nodiscard]] std::shared_ptr<jmsim::StateStore> CurrentStore();

// The folder this library was loaded from, where its control tool sits beside it.
[[nodiscard]] std::wstring LibraryFolder();

}  // namespace jmdll
