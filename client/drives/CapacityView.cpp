// The selected drive's space: figures, captions and fill bars of pages 1 and 4.

#include "client/drives/CapacityFigures.h"
#include "client/drives/TextConversion.h"
#include "client/window/MainWnd.h"

void CMainWnd::QueryDriveSpace(const std::string& letters) {
    // Without a letter there is no volume to ask about; the previous figures stay, as after a
    // failed query (an empty path would ask about the current folder's volume instead).
    if (letters.empty() || letters.front() == '\0') {
        return;
    }
    const std::string path = std::string(1, letters.front()) + ":";
    ULARGE_INTEGER availableToCaller{};
    ULARGE_INTEGER total{};
    ULARGE_INTEGER totalFree{};
    if (::GetDiskFreeSpaceExA(path.c_str(), &availableToCaller, &total, &totalFree)) {
        session_.totalBytes = total.QuadPart;
        session_.freeBytes = totalFree.QuadPart;
    }
}

void CMainWnd::RefreshCapacityView() {
    view_.SetDriveName(ToWide(session_.deviceName));

    // No record at the selected row (the last drive has gone): nothing to measure.
    const DriveRecord* record = session_.RecordAt(session_.selectedRow);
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
