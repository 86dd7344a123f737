#pragma once
// The one class through which every program reaches the drives.

#include "base/Win32Handles.h"
#include "common/DriveRecord.h"
#include "common/PasswordField.h"
#include "common/SdkBinding.h"

#include <JMUsbDll.h>
#include <windows.h>

#include <atomic>
#include <string>

class DriveManager {
public:
    static constexpr const char* kBindingFailedText = "Initalize the API entries fail!";

    DriveManager();
    explicit DriveManager(sdk::LibrarySource& source);
    ~DriveManager();
    DriveManager(const DriveManager&) = delete;
    DriveManager& operator=(const DriveManager&) = delete;

    // Replaces the list's content with one record per attached drive of the brand, in path-table
    // order. An unbound manager lists nothing.
    void Enumerate(DriveRecordList& records);

    // The lock state of the drive at a path-table entry; QueryFailed for an unbound manager or an
    // index outside the table.
    [[nodiscard]] SecurityState GetSecurityState(int index);

    [[nodiscard]] bool bound() const noexcept { return sdkModule.valid(); }
    // The entry table, or null for an unbound manager.
    [[nodiscard]] const sdk::EntryTable* entries() const noexcept { return bound() ? sdk::BoundEntries() : nullptr; }

    // A NUL-terminated 64-byte copy of a path-table entry; empty for an index outside the table.
    struct PathBuffer {
        char bytes[jmusb::kPathBytes] = {};
    };
    [[nodiscard]] PathBuffer CopyPath(int index) const noexcept;

    base::UniqueModule sdkModule;
    int driveCount = 0;
    std::string initError;
    int workerDriveIndex = 0;
    HWND workerWindow = nullptr;
    base::CriticalSection rescanLock{1024};
    char drivePaths[jmusb::kPathTableEntries][jmusb::kPathBytes] = {};
    PasswordField workerPassword;
    std::atomic<LONG> reattached{0};
    std::atomic<LONG> resetBusy{0};
    base::UniqueHandle workerMutex;
    base::UniqueHandle workerThread;

private:
    void Bind(sdk::LibrarySource& source);
};
