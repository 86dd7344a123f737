#pragma once
// What the main window knows of the attached drives, apart from any control: the records of the
// last listing, the selection, the lock and CD-ROM flags, the drive remembered across a detach,
// and the capacity figures. Its decisions are pure; the window applies them to its controls.

#include "common/DriveRecord.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Pages of "TabMain", in skin order.
enum MainPage : int {
    kPageNotice = 0,
    kPageNoPassword = 1,
    kPageSetPassword = 2,
    kPageChangePassword = 3,
    kPageUnlocked = 4,
    kPageLocked = 5,
    kPageReset = 6,
    kPageRemovePassword = 7,
};

// A drive's identity: the 12 characters of its description from character 22 on (the serial in
// the drive's path); fewer when the description ends earlier, empty when it has 22 or fewer.
inline constexpr std::size_t kIdentityKeyOffset = 22;
inline constexpr std::size_t kIdentityKeyLength = 12;
inline constexpr std::size_t kRememberedKeyBytes = 42;
[[nodiscard]] std::string IdentityKey(const std::string& description);

// How many drives a listing holds: one drive presents one or two records (disk and CD-ROM unit).
enum class ListingKind { NoDrive, OneDrive, SeveralDrives };
[[nodiscard]] ListingKind KindOfListing(std::size_t recordCount) noexcept;

// The page that fits a lock state, and what becomes of `driveLocked` (-1: it keeps its value).
struct StatusPage {
    MainPage page;
    bool statusError;  // page 0 with the status-error notice
    int driveLocked;
    bool capacityView;  // the unlocked page refreshes the capacity view before the final refresh
};
[[nodiscard]] StatusPage PageForState(SecurityState state) noexcept;

// Whether a shown page still fits the drive's state, so that reading the drives again keeps it
// (with what the person typed there): the pages of an open drive for an open drive, the unlock
// and reset pages for a locked one, the pages of a drive without password for one, and the
// reset page for a drive a reset erased without finishing.
[[nodiscard]] bool PageFitsState(int page, SecurityState state, bool unfinishedReset) noexcept;

// What a device change does to the window once the drives have been listed again.
struct DeviceChangePlan {
    enum class View {
        Unchanged,       // list and page stay (a reset runs)
        NoDeviceTexts,   // detach: empty list, the program's own no-device texts, page 0
        NotFound,        // attach: "TIPS_Device_NotFound" in the status line, page 0
        SeveralDrives,   // the two-drive notice on page 0; the list keeps its rows
        DriveFound,      // status line "found", then (unless a reset runs) the drive's page and list
    };
    View view = View::Unchanged;
    bool refreshDrive = false;         // RefreshStatus, FillDriveList, row 0, CheckServer
    bool selectRememberedRow = false;  // attach: select the remembered row before anything else
    bool forgetRemembered = false;     // detach with nothing listed: clear the remembered key
    bool enableRemoveButton = false;   // detach: "delete_confirm_btn" is enabled again
};

// Detach: `hadRecords` tells whether the window listed anything before the change.
[[nodiscard]] DeviceChangePlan PlanRemoval(bool hadRecords, std::size_t recordCount, bool resetBusy) noexcept;
// Attach.
[[nodiscard]] DeviceChangePlan PlanArrival(std::size_t recordCount, bool resetBusy) noexcept;

struct DriveSession {
    DriveRecordList records;
    // The selected drive: its path-table index and position in the last listing, found again by
    // its identity key after every listing (-1 and 0 when nothing is listed).
    int selectedDrive = 0;
    int selectedRow = 0;
    std::string selectedKey;
    // The identity key of the drive each row of the list was made for, by row number.
    std::vector<std::string> rowKeys;
    int driveLocked = 0;
    int cdromSeen = 0;
    // The row selected and the identity key of the drive there when a drive last detached.
    int rememberedRow = 0;
    char rememberedKey[kRememberedKeyBytes] = {};
    std::uint64_t totalBytes = 0;
    std::uint64_t freeBytes = 0;
    std::string deviceName;

    // The record at a row of the list; null when the row is not a position within `records`.
    [[nodiscard]] const DriveRecord* RecordAt(int row) const noexcept;
    // A row click: selects the drive the row was made for, as the current listing has it; false
    // (nothing changes) when the tag is no row or that drive is not listed now.
    [[nodiscard]] bool SelectRow(std::uintptr_t tag);
    // Selects the first record with the key; false (nothing changes) when none has it.
    [[nodiscard]] bool SelectKey(const std::string& key);
    // Selects the record at a position of `records`; false for no position.
    bool SelectPosition(std::size_t position);
    // After a listing: the selected drive again, wherever its path now is; when it is not listed
    // the first record is selected, and when nothing is listed there is no selection (-1).
    void FollowSelection();
    // Before a detach's listing: remembers the selected row and the identity key of its record.
    void RememberSelection();
    // No drive was listed when a drive detached: nothing is remembered any more.
    void ForgetRemembered() noexcept;
    // Whether the record at the remembered row is the drive that was remembered.
    [[nodiscard]] bool RememberedDriveIsBack() const;
};
