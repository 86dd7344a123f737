// The drive list "ContactList": one row per listed drive of the brand.

#include "client/drives/CapacityFigures.h"
#include "client/drives/TextConversion.h"
#include "client/window/MainWnd.h"

void CMainWnd::FillDriveList() {
    DriveSession& s = session_;
    s.records.clear();
    s.selectedDrive = 0;
    s.selectedRow = 0;
    if (driveManager_ != nullptr) {
        driveManager_->Enumerate(s.records);
    }
    view_.RemoveAllRows();
    // Three or more records mean more than one drive: the list stays empty.
    if (s.records.size() <= 2) {
        for (const DriveRecord& record : s.records) {
            MeasureRecordVolume(record);
            if (!IsRecordListed(record.shortTail, s.driveLocked == 1, static_cast<std::int64_t>(s.totalBytes))) {
                continue;
            }
            s.deviceName = kDeviceName;
            if (!view_.CreateDriveRow(ToWide(s.deviceName), s.selectedRow)) {
                break;
            }
            ++s.selectedRow;
            s.selectedDrive = record.index;
        }
    }
    s.selectedRow = 0;
    if (!s.records.empty()) {
        s.selectedDrive = s.records.front().index;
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
