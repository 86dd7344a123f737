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
#include <vector>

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

    // The same listing into a path table of the caller's (256 entries of 64 bytes), leaving
    // drivePaths and driveCount alone: a worker lists the drives on its own thread this way
    // while the window's thread rewrites drivePaths.
    void EnumerateInto(char (*paths)[jmusb::kPathBytes], DriveRecordList& records) const;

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

    // The drive a worker acts on, copied by the window when it starts the worker: the path and
    // the identity key stay those of the drive chosen then, whatever later listings rewrite.
    struct WorkerDrive {
        PathBuffer path;
        char key[42] = {};
    };

    // ---- Client operations on one drive; 1 when the SDK answered non-zero, else 0 -------------------
    [[nodiscard]] int SetPassword(const PasswordField& password, const PathBuffer& path);
    [[nodiscard]] int SetPassword(const char* password, int index);
    [[nodiscard]] int ChangePassword(const PasswordChangeBlock& block, const PathBuffer& path);
    [[nodiscard]] int ChangePassword(const char* current, const char* replacement, int index);
    // The reset's steps on a drive: a new partition, then an exFAT volume labelled "VELQUORA";
    // each closes the system's format prompt that the new volume brings. 1 when the SDK step
    // succeeded (prompt found or not), 0 when it failed. Defined with the client's reset work.
    [[nodiscard]] int PartitionDrive(const PathBuffer& path);
    [[nodiscard]] int PartitionDrive(int index);
    [[nodiscard]] int FormatDrive(const PathBuffer& path);
    [[nodiscard]] int FormatDrive(int index);
    // Asks the system's partition tool to rescan the disks and waits for it; 1 when it ran.
    // Defined with the client's reset work: only the client links it.
    [[nodiscard]] int RescanVolumes();

    // ---- Worker threads ----------------------------------------------------------------------------
    // Starts `routine` with this manager as its argument; call it holding workerMutex, after the
    // worker block is written. The new thread's handle goes to workerThread; the handles of
    // earlier workers that still run are kept until they end.
    [[nodiscard]] bool StartWorker(LPTHREAD_START_ROUTINE routine);
    // Waits until every worker started by this manager has ended.
    void WaitForWorkers() noexcept;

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
    WorkerDrive workerDrive;
    // The drive of the running reset job: written by the window when the job starts and by the
    // job with the drive's current path once the drive is back, both under workerMutex. The
    // window's handler of the job's success acts on this drive, never on a later selection.
    WorkerDrive resetDrive;
    // How long the reset job waits for its drive to come back after the chip reset.
    static constexpr DWORD kResetReturnLimitMs = 60000;
    std::atomic<DWORD> resetReturnLimitMs{kResetReturnLimitMs};

private:
    void Bind(sdk::LibrarySource& source);
    // Lists into `paths`; the count GetUsbIdList answered. Needs a bound manager.
    int ListInto(char (*paths)[jmusb::kPathBytes], DriveRecordList& records) const;
    void ForgetEndedWorkers() noexcept;

    std::vector<base::UniqueHandle> earlierWorkers_;
};
