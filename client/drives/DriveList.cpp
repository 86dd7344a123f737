// The drive list "ContactList": one row per listed drive of the brand.

#include "client/drives/CapacityFigures.h"
#include "client/drives/TextConversion.h"
#include "client/window/MainWnd.h"

using namespace DuiLib;

void CMainWnd::FillDriveList() {
    records.clear();
    selectedDrive = 0;
    selectedRow = 0;
    if (driveManager != nullptr) {
        driveManager->Enumerate(records);
    }
    if (contactList != nullptr) {
        contactList->RemoveAll();
    }
    // Three or more records mean more than one drive: the list stays empty.
    if (records.size() <= 2) {
        for (const DriveRecord& record : records) {
            const std::string letters = LetterCopy(record.letters);
            QueryDriveSpace(letters);
            if (!letters.empty()) {
                const std::string root = letters + ":\\";
                if (::GetDriveTypeA(root.c_str()) == DRIVE_CDROM) {
                    cdromSeen = 1;
                }
            }
            if (!IsRecordListed(record.shortTail, driveLocked == 1, static_cast<std::int64_t>(totalBytes))) {
                continue;
            }
            CControlUI* row = CreateDriveRow();
            if (row == nullptr) {
                break;
            }
            if (contactList == nullptr || !contactList->Add(row)) {
                delete row;
                break;
            }
            ++selectedRow;
            selectedDrive = record.index;
        }
    }
    selectedRow = 0;
    if (!records.empty()) {
        selectedDrive = records.front().index;
    }
}

CControlUI* CMainWnd::CreateDriveRow() {
    CDialogBuilder builder;
    CControlUI* row = builder.Create(L"DeviceItem.xml", nullptr, nullptr, &m_pm, nullptr);
    if (row == nullptr) {
        return nullptr;
    }
    if (CControlUI* name = m_pm.FindSubControlByName(row, L"DeviceName")) {
        deviceName = kDeviceName;
        const std::wstring text = ToWide(deviceName);
        name->SetText(text.c_str());
        name->SetToolTip(text.c_str());
    }
    row->SetTag(static_cast<UINT_PTR>(selectedRow));
    return row;
}
