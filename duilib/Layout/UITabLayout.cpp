/*
 * Keeps one page of a container visible, tracked by the index current_. Selecting, adding or
 * removing a page adjusts current_ and then calls ApplySelection, which shows that page and hides
 * the others. SetPos gives the visible page the content area less its padding.
 */
#include "duilib/Layout/UITabLayout.h"

#include "duilib/Core/UIManager.h"
#include "duilib/Core/UIRender.h"

namespace DuiLib {

LPCWSTR CTabLayoutUI::GetClass() const { return L"TabLayout"; }

bool CTabLayoutUI::SelectItem(int index) {
    if (index < 0 || index >= GetCount()) {
        return false;
    }
    if (index == current_) {
        // Selecting the current page again restores the visibility but sends no notification.
        ApplySelection();
        return true;
    }
    int old = current_;
    current_ = index;
    ApplySelection();
    NeedUpdate();
    if (manager_ != nullptr) {
        manager_->SendNotify(this, kNotifySelectChanged, static_cast<WPARAM>(current_), static_cast<LPARAM>(old));
    }
    return true;
}

int CTabLayoutUI::GetCurSel() const { return current_; }

void CTabLayoutUI::ApplySelection() {
    for (int i = 0; i < GetCount(); ++i) {
        items_[static_cast<size_t>(i)]->SetVisible(i == current_);
    }
}

bool CTabLayoutUI::Add(CControlUI* control) { return AddAt(control, GetCount()); }

bool CTabLayoutUI::AddAt(CControlUI* control, int index) {
    if (!CContainerUI::AddAt(control, index)) {
        return false;
    }
    // Inserting before the shown page keeps that page shown; appending changes nothing.
    if (index <= current_ && current_ < GetCount() - 1) {
        // With page 1 of three shown, an insertion at 0 makes the count 4 and moves the shown page
        // to index 2.
        ++current_;
    }
    ApplySelection();
    return true;
}

bool CTabLayoutUI::Remove(CControlUI* control) {
    // The index has to be taken while the control is still in the list.
    int index = GetItemIndex(control);
    if (!CContainerUI::Remove(control)) {
        return false;
    }
    // If page 2 of three is shown and removed, the count drops to 2 and page 1 is selected.
    if (index < current_ || current_ >= GetCount()) {
        current_ = current_ > 0 ? current_ - 1 : 0;
    }
    ApplySelection();
    return true;
}

void CTabLayoutUI::RemoveAll() {
    current_ = 0;
    CContainerUI::RemoveAll();
}

void CTabLayoutUI::SetAttribute(LPCWSTR name, LPCWSTR value) {
    if (name != nullptr && std::wstring(name) == L"selectedid") {
        int index = render::ParseInt(value);
        // The index is not compared with the page count, so it may name a page added later: with 2
        // set on an empty layout, the third appended page is shown.
        current_ = index;
        ApplySelection();
        NeedUpdate();
        return;
    }
    CContainerUI::SetAttribute(name, value);
}

void CTabLayoutUI::SetPos(RECT pos) {
    CControlUI::SetPos(pos);
    RECT content = ContentRect();
    for (CControlUI* item : items_) {
        if (!item->IsVisible()) {
            continue;
        }
        RECT padding = item->GetPadding();
        item->SetPos({content.left + Scale(padding.left), content.top + Scale(padding.top),
                      content.right - Scale(padding.right), content.bottom - Scale(padding.bottom)});
    }
}

}  // namespace DuiLib
