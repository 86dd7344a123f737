// The drive list "ContactList": one row per listed drive of the brand.

#include "client/drives/CapacityFigures.h"
#include "client/drives/TextConversion.h"
#include "client/window/MainWnd.h"

void CMainWnd::FillDriveList() {
    DriveSession& s = session_;
    s.selectedRow = 0;
    ListDrives();
    view_.RemoveAllRows();
    s.rowKeys.clear();
    // Three or more records mean more than one drive: the list stays empty.
    if (s.records.size() <= 2) {
        for (const DriveRecord& record : s.records) {
            MeasureRecordVolume(record);
            if (!IsRecordListed(record.shortTail, s.driveLocked == 1, static_cast<std::int64_t>(s.totalBytes))) {
                continue;
            }
            s.deviceName = kDeviceName;
            if (!view_.CreateDriveRow(ToWide(s.deviceName), static_cast<int>(s.rowKeys.size()))) {
                break;
            }
            // A click on the row acts on this drive, whatever later listings hold.
            s.rowKeys.push_back(IdentityKey(record.description));
        }
    }
    // Row 0 is selected afterwards: the first drive listed.
    if (!s.SelectPosition(0)) {
        s.FollowSelection();
    }
}

void CMainWnd::MeasureRecordVolume(const DriveRecord& record) {
    const std::string letters = LetterCopy(record.letters);
    QueryDriveSpace(letters);
    if (!letters.empty()) {
        const std::string root = letters + ":\\";
        if (::GetDriveTypeA(root.c_str()) == DRIVE_CDROM) {
            session_.cdromSeen = 1;
        }
    }
}
