#pragma once
// The state every process that loads the emulator shares: one file in a fixed folder, replaced
// atomically under a named mutex. Reads are cheap: the file is read again only when a writer
// raised the folder's shared generation count since (or, without that count, when the file's
// identity, size or last-write time changed).

#include "SimDrive.h"
#include "StateGeneration.h"

#include "base/FolderOwnership.h"
#include "base/Win32Handles.h"

#include <windows.h>

#include <atomic>
#include <functional>
#include <string>

namespace jmsim {

// The state folder: the machine's C:\ProgramData\JMBridgeSim, or, for tests, the folder named
// by the environment variable JMBRIDGE_STATE_DIR where StateFolderOverrideAllowed says so. No
// trailing backslash.
[[nodiscard]] std::wstring StateFolderFromEnvironment();

// Whether a process may take its state folder from JMBRIDGE_STATE_DIR: never as LocalSystem,
// never elevated on Windows (the variable can come from the user's environment, which the
// service hands to the client it starts); under Wine, whose every process carries a full
// administrator token, any process but LocalSystem.
[[nodiscard]] bool StateFolderOverrideAllowed(bool localSystem, bool elevated, bool underWine) noexcept;

enum class StateFolderStatus {
    Trusted,  // ours: kept as it was, or made just now
    Missing,  // not there, and not to be made
    Failed,   // not ours and could not be replaced, or could not be made
};

// The machine's state folder is never adopted: the service acts on the drives it describes, and
// ordinary users may create C:\ProgramData\JMBridgeSim before the emulator does. A folder that
// is not ours (base/FolderOwnership.h, with everything in it) is removed by handle and made anew
// with its protected descriptor, which loses what it held; a missing one is made so when
// `create`. Owners and rights are read through `reader`.
[[nodiscard]] StateFolderStatus SecureStateFolder(const std::wstring& folder, bool create,
                                                  base::SecurityReader& reader);

class StateStore {
public:
    // The machine's folder is held to the rule of SecureStateFolder before its state is first
    // read or written in this store; a test folder named by JMBRIDGE_STATE_DIR is the user's own.
    explicit StateStore(std::wstring folder);
    // For tests: a store whose folder is held to the machine folder's rule, with owners and
    // rights read through `reader`.
    StateStore(std::wstring folder, base::SecurityReader& reader);
    StateStore(const StateStore&) = delete;
    StateStore& operator=(const StateStore&) = delete;

    [[nodiscard]] const std::wstring& folder() const noexcept { return folder_; }
    [[nodiscard]] std::wstring StateFilePath() const { return folder_ + L"\\state.txt"; }

    // The current state. A missing file is a state without drives. False when the file exists
    // but cannot be read or parsed.
    [[nodiscard]] bool Read(SimState& state);

    // Runs `change` on a freshly read state while holding the named mutex; saves the state when
    // `change` returns true. False when the lock, the read or the save failed, or when `change`
    // returned false (nothing is saved then). The lock also covers whatever `change` does to the
    // drives' folders.
    [[nodiscard]] bool Update(const std::function<bool(SimState&)>& change);

private:
    struct FileStamp {
        FILETIME lastWrite{};
        ULONGLONG size = 0;
        ULONGLONG fileIndex = 0;
        bool exists = false;
        bool operator==(const FileStamp& other) const noexcept;
    };

    // The machine folder's rule, once per store: Missing only when not `create`.
    [[nodiscard]] StateFolderStatus TrustFolder(bool create);
    [[nodiscard]] bool EnsureFolder() const;
    [[nodiscard]] bool ReadFile(SimState& state, FileStamp& stamp) const;
    [[nodiscard]] bool WriteFile(const SimState& state) const;

    std::wstring folder_;
    bool machineWide_;
    bool neverAdopt_;
    base::SecurityReader* reader_ = nullptr;  // null: the system's
    std::atomic<bool> folderTrusted_{false};
    base::UniqueHandle mutex_;
    StateGeneration generation_;
    base::CriticalSection cacheLock_;
    bool cacheValid_ = false;
    FileStamp cachedStamp_;
    std::optional<std::int64_t> cachedGeneration_;
    SimState cached_;
};

// Creates a folder and its missing parents.
[[nodiscard]] bool CreateFolderTree(const std::wstring& folder);

}  // namespace jmsim
