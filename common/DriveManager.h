#pragma once
// The one class through which every program reaches the drives.

#include "base/Win32Handles.h"
#include "common/DriveRecord.h"
#include "common/PasswordField.h"
#include "common/SdkBinding.h"

#include <JMUsbDll.h>
#include <windows.h>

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

    // The same listing into a path table of the caller's (256 entries of 64 bytes), leaving
    // drivePaths and driveCount alone: a job lists the drives on its own thread this way while
    // the window's thread rewrites drivePaths.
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
    // The lock state of the drive at a path of the caller's; safe on any thread.
    [[nodiscard]] SecurityState SecurityStateOf(const PathBuffer& path) const;

    // ---- Password calls on one drive; 1 when the SDK answered non-zero, else 0 -------------------
    [[nodiscard]] int SetPassword(const PasswordField& password, const PathBuffer& path);
    [[nodiscard]] int SetPassword(const char* password, int index);
    [[nodiscard]] int ChangePassword(const PasswordChangeBlock& block, const PathBuffer& path);
    [[nodiscard]] int ChangePassword(const char* current, const char* replacement, int index);

    base::UniqueModule sdkModule;
    int driveCount = 0;
    std::string initError;
    char drivePaths[jmusb::kPathTableEntries][jmusb::kPathBytes] = {};

private:
    void Bind(sdk::LibrarySource& source);
    // Lists into `paths`; the count GetUsbIdList answered. Needs a bound manager.
    int ListInto(char (*paths)[jmusb::kPathBytes], DriveRecordList& records) const;
};
