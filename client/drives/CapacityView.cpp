// The selected drive's space: figures, captions and fill bars of pages 1 and 4.

#include "client/drives/CapacityFigures.h"
#include "client/drives/TextConversion.h"
#include "client/window/MainWnd.h"

using namespace DuiLib;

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
        totalBytes = total.QuadPart;
        freeBytes = totalFree.QuadPart;
    }
}

void CMainWnd::RefreshCapacityView() {
    auto* slider = dynamic_cast<CSliderUI*>(m_pm.FindControl(L"slider_operator_size"));
    auto* sliderManager = dynamic_cast<CSliderUI*>(m_pm.FindControl(L"slider_operator_size_Manager"));
    auto setSliders = [slider, sliderManager](int value) {
        if (slider != nullptr) {
            slider->SetValue(value);
        }
        if (sliderManager != nullptr) {
            sliderManager->SetValue(value);
        }
    };

    const std::wstring name = ToWide(deviceName);
    if (deviceNameLabel != nullptr) {
        deviceNameLabel->SetText(name.c_str());
    }
    if (deviceNameManagerLabel != nullptr) {
        deviceNameManagerLabel->SetText(name.c_str());
    }

    // No record at the selected row (the last drive has gone): nothing to measure.
    if (selectedRow < 0 || static_cast<std::size_t>(selectedRow) >= records.size()) {
        setSliders(0);
        return;
    }
    QueryDriveSpace(LetterCopy(records[static_cast<std::size_t>(selectedRow)].letters));

    const auto total = static_cast<std::int64_t>(totalBytes);
    const auto free = static_cast<std::int64_t>(freeBytes);
    if (total < kMinimumListedBytes) {
        setSliders(0);
        return;
    }
    const CapacityCaptions captions = MakeCapacityCaptions(GetUiLanguage(), total, free);
    CLabelUI* const labels[] = {totalSizeLabel,        usedSizeLabel,        surplusSizeLabel,
                                totalSizeManagerLabel, usedSizeManagerLabel, surplusSizeManagerLabel};
    const std::wstring* const texts[] = {&captions.total, &captions.used, &captions.free};
    for (std::size_t i = 0; i < 6; ++i) {
        if (labels[i] != nullptr) {
            labels[i]->SetText(texts[i % 3]->c_str());
        }
    }
    setSliders(FillValue(total, free));
}
