#pragma once
// The drive list "ContactList" and the capacity view of pages 1 and 4: the listing of the brand's
// drives into the window's session, one row per drive, each row tied to its drive's identity, and
// the space figures of the selected drive.

#include "client/drives/DriveTarget.h"
#include "client/drives/DriveSession.h"
#include "client/ui/PageView.h"
#include "common/DriveManager.h"

#include <string>

class DriveList {
public:
    static constexpr const char* kDeviceName = "VELQUORA SSD";

    // `manager` may be null (no SDK): nothing is listed then.
    DriveList(DriveSession& session, PageView& view, DriveManager* manager)
        : session_(session), view_(view), manager_(manager) {}

    // A listing into the session's records, the selection following its drive.
    void ListDrives();
    // A listing, then the rows anew.
    void FillDriveList();
    // The rows anew from the session's listing (none for more than one drive), one per drive
    // unit that is listed; the selection stays on its drive.
    void FillRows();
    // A record's volume: its space figures, and whether its letter is a CD-ROM volume.
    void MeasureRecordVolume(const DriveRecord& record);
    // The space figures of the volume with the first of these letters; they stay as they were
    // when there is no letter or the query fails.
    void QueryDriveSpace(const std::string& letters);
    // The selected drive's name, captions and fill bars.
    void RefreshCapacityView();
    // A copy of the selected drive's path and identity, taken when an operation starts.
    [[nodiscard]] DriveTarget SelectedDriveSnapshot() const;

private:
    DriveSession& session_;
    PageView& view_;
    DriveManager* manager_;
};
