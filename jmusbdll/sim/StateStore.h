#pragma once
// The state every process that loads the emulator shares: one file in a fixed folder, replaced
// atomically under a named mutex. Reads are cheap: the file is read again only when a writer
// raised the folder's shared generation count since (or, without that count, when the file's
// identity, size or last-write time changed).

#include "SimDrive.h"
#include "StateGeneration.h"

#include "base/Win32Handles.h"

#include <windows.h>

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

// A security descriptor built from SDDL; null when the text is not valid.
class SecurityDescriptor {
public:
    explicit SecurityDescriptor(const wchar_t* sddl) noexcept;
    ~SecurityDescriptor();
    SecurityDescriptor(const SecurityDescriptor&) = delete;
    SecurityDescriptor& operator=(const SecurityDescriptor&) = delete;
    [[nodiscard]] PSECURITY_DESCRIPTOR get() const noexcept { return descriptor_; }

private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
};

class StateStore {
public:
    explicit StateStore(std::wstring folder);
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

    [[nodiscard]] bool EnsureFolder() const;
    [[nodiscard]] bool ReadFile(SimState& state, FileStamp& stamp) const;
    [[nodiscard]] bool WriteFile(const SimState& state) const;

    std::wstring folder_;
    bool machineWide_;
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
