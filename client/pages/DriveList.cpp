#include "client/pages/DriveList.h"

#include "client/drives/CapacityFigures.h"
#include "client/drives/DriveCaption.h"
#include "client/drives/TextConversion.h"
#include "client/drives/VolumeSpace.h"
#include "client/text/UiLanguage.h"

void DriveList::ListDrives() {
    session_.records.clear();
    if (manager_ != nullptr) {
        manager_->Enumerate(session_.records);
    }
    session_.FollowSelection();
}

DriveTarget DriveList::SelectedDriveSnapshot() const {
    DriveTarget drive;
    if (manager_ == nullptr || session_.selectedDrive < 0) {
        return drive;
    }
    drive.path = manager_->CopyPath(session_.selectedDrive);
    drive.key = session_.selectedKey;
    return drive;
}

void DriveList::FillDriveList() {
    ListDrives();
    FillRows();
}

void DriveList::FillRows() {
    DriveSession& s = session_;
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
    // The selection stays on the drive it was on, as this listing has it.
    s.FollowSelection();
}

void DriveList::MeasureRecordVolume(const DriveRecord& record) {
    const std::string letters = LetterCopy(record.letters);
    QueryDriveSpace(letters);
    if (!letters.empty()) {
        const std::string root = letters + ":\\";
        if (::GetDriveTypeA(root.c_str()) == DRIVE_CDROM) {
            session_.cdromSeen = 1;
        }
    }
}

void DriveList::QueryDriveSpace(const std::string& letters) {
    // Without a letter, or when the query fails, the previous figures stay.
    VolumeSpace space;
    if (QueryVolumeSpace(letters, space)) {
        session_.totalBytes = space.totalBytes;
        session_.freeBytes = space.freeBytes;
    }
}

void DriveList::RefreshCapacityView() {
    // No record at the selected row (the last drive has gone): nothing to measure.
    const DriveRecord* record = session_.RecordAt(session_.selectedRow);
    const std::string letters = record != nullptr ? LetterCopy(record->letters) : std::string();
    view_.SetDriveName(NameWithLetter(ToWide(session_.deviceName), letters));
    view_.SetDriveIdentity(NameLetterAndKey(ToWide(kDeviceName), letters, session_.selectedKey));
    if (record == nullptr) {
        view_.SetFill(0);
        return;
    }
    QueryDriveSpace(LetterCopy(record->letters));

    const auto total = static_cast<std::int64_t>(session_.totalBytes);
    const auto free = static_cast<std::int64_t>(session_.freeBytes);
    if (total < kMinimumListedBytes) {
        view_.SetFill(0);
        return;
    }
    const CapacityCaptions captions = MakeCapacityCaptions(GetUiLanguage(), total, free);
    view_.SetCapacityCaptions(captions.total, captions.used, captions.free);
    view_.SetFill(FillValue(total, free));
}
