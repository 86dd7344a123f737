// The texts that ShowPage puts on each page, the no-device texts and the page-0 notice.

#include "client/text/LanguageFile.h"
#include "client/text/NoDeviceTexts.h"
#include "client/text/PageTexts.h"
#include "client/window/MainWnd.h"

#include <cwchar>

using namespace DuiLib;

// Fills a page's controls from a table of rows, each naming a control, a text key and a property.
// ApplyPageTexts resolves each row through PageTextControl, which serves seven names from the
// window's own pointers and asks the paint manager for the rest; a row whose control is missing is
// skipped. ShowNoDeviceTexts bypasses the table: it takes title and message by UI language, then
// selects the notice page.
CControlUI* CMainWnd::PageTextControl(const wchar_t* name) const {
    // The notice label and the capacity captions are the window's own fields.
    struct Held {
        const wchar_t* name;
        CControlUI* control;
    };
    const Held held[] = {
        {L"No_FindDevice", noticeLabel},           {L"TotalSize", totalSizeLabel},
        {L"UsedSize", usedSizeLabel},              {L"SurplusSize", surplusSizeLabel},
        {L"TotalSize_Manager", totalSizeManagerLabel}, {L"UsedSize_Manager", usedSizeManagerLabel},
        {L"SurplusSize_Manager", surplusSizeManagerLabel},
    };
    for (const Held& item : held) {
        if (std::wcscmp(item.name, name) == 0) {
            // A held name ends the search even when its pointer is null, so the caller skips that
            // row instead of looking further.
            return item.control;
        }
    }
    return m_pm.FindControl(name);
}

void CMainWnd::ApplyPageTexts(unsigned page) {
    // The capacity captions are read first, for whichever page.
    const std::wstring totalText = GetLangText(L"TIPS_Info_Total_Space");
    const std::wstring usedText = GetLangText(L"TIPS_Info_Used_Space");
    const std::wstring freeText = GetLangText(L"TIPS_Info_Free_Space");

    for (const PageTextRow& row : PageTextRows(page)) {
        CControlUI* control = PageTextControl(row.control);
        if (control == nullptr) {
            continue;
        }
        // A row with a null key leaves this empty, so applying it clears the control's text or
        // tip.
        std::wstring text;
        if (row.key != nullptr) {
            if (std::wcscmp(row.key, L"TIPS_Info_Total_Space") == 0) {
                text = totalText;
            } else if (std::wcscmp(row.key, L"TIPS_Info_Used_Space") == 0) {
                text = usedText;
            } else if (std::wcscmp(row.key, L"TIPS_Info_Free_Space") == 0) {
                text = freeText;
            } else {
                text = GetLangText(row.key);
            }
        }
        switch (row.property) {
            case TextProperty::Text:
            case TextProperty::Emptied:
                control->SetText(text.c_str());
                break;
            case TextProperty::Tip:
                // The tip is set only on an edit control; a Tip row naming another kind changes
                // nothing.
                if (auto* edit = dynamic_cast<CEditUI*>(control)) {
                    edit->SetTipValue(text.c_str());
                }
                break;
        }
    }
}

void CMainWnd::ShowNoDeviceTexts() {
    NoDeviceTexts texts = NoDeviceTextsFor(GetUiLanguage());
    SetStatusLine(texts.title);
    if (noticeLabel != nullptr) {
        noticeLabel->SetText(texts.message);
    }
    if (tabMain != nullptr) {
        tabMain->SelectItem(kPageNotice);
    }
}
