/*
 * Keeps one selected row in a vertical layout and reports selection and clicks to the manager.
 * FindControlAt gives the mouse to the list instead of its rows, so DoEvent finds the row under
 * the pointer with RowAt. Rows are tracked by index in current_, hotRow_ and pressedRow_, with -1
 * for none, which is why adding and removing rows must adjust these. Mouse clicks and arrow keys
 * both select through SelectItem before the item click is sent.
 */
#include "duilib/Control/UIList.h"

#include "duilib/Core/UIManager.h"
#include "duilib/Core/UIRender.h"

namespace DuiLib {

CListUI::CListUI() {
    tabStop_ = true;
}

LPCWSTR CListUI::GetClass() const { return L"List"; }

// Returns false only for an index out of range, so -1 cannot be used to clear the selection.
// Choosing the current row again succeeds without a notification.
bool CListUI::SelectItem(int index, bool takeFocus) {
    if (index < 0 || index >= GetCount()) {
        return false;
    }
    // Comes before the check for the same row, so clicking the selected row still focuses the
    // list, and before IsFocused is asked below.
    if (takeFocus) {
        SetFocus();
    }
    if (index == current_) {
        return true;
    }
    int old = current_;
    current_ = index;
    Invalidate();
    if (CControlUI* row = GetItemAt(current_)) {
        row->RaiseAccessibleEvent(EVENT_OBJECT_SELECTION);
        if (IsFocused()) {
            row->RaiseAccessibleEvent(EVENT_OBJECT_FOCUS);
        }
    }
    if (manager_ != nullptr) {
        // Carries the new index and the old one, which is -1 for a first selection. current_ is
        // already updated when handlers run.
        manager_->SendNotify(this, kNotifySelectChanged, static_cast<WPARAM>(current_), static_cast<LPARAM>(old));
    }
    return true;
}

int CListUI::GetCurSel() const { return current_; }

// The item click is sent even if the row was already selected; a selection change, if any, is
// reported first.
void CListUI::ClickRow(int index) {
    if (!SelectItem(index, true)) {
        return;
    }
    if (manager_ != nullptr) {
        manager_->SendNotify(GetItemAt(index), kNotifyItemClick, static_cast<WPARAM>(index));
    }
}

bool CListUI::AddAt(CControlUI* control, int index) {
    if (!CVerticalLayoutUI::AddAt(control, index)) {
        return false;
    }
    // Keeps the same row selected: with row 2 current, inserting at 1 makes it row 3.
    if (current_ >= index) {
        ++current_;
    }
    if (control->IsVisible() && manager_ != nullptr) {
        manager_->RaiseVisibilityEvents(control, true);  // the new row, then the list reordered
    }
    return true;
}

bool CListUI::Remove(CControlUI* control) {
    int index = GetItemIndex(control);
    if (index < 0) {
        return false;
    }
    // Raised while the row is still in the list; the control is not touched again after the base
    // class removes it.
    control->RaiseAccessibleEvent(EVENT_OBJECT_HIDE);
    if (!CVerticalLayoutUI::Remove(control)) {
        return false;
    }
    RaiseAccessibleEvent(EVENT_OBJECT_REORDER);
    // With row 3 current, removing row 1 makes it 2 and removing row 3 leaves none. No selection
    // notification is sent for either.
    if (index == current_) {
        current_ = -1;
    } else if (index < current_) {
        --current_;
    }
    // These indexes may now point at a different row, so the next mouse event has to find them
    // again.
    hotRow_ = pressedRow_ = -1;
    return true;
}

void CListUI::RemoveAll() {
    current_ = hotRow_ = pressedRow_ = -1;
    for (CControlUI* row : items_) {
        row->RaiseAccessibleEvent(EVENT_OBJECT_HIDE);
    }
    // Noted before the rows go, so emptying an empty list raises no reorder event.
    const bool hadRows = !items_.empty();
    CVerticalLayoutUI::RemoveAll();
    if (hadRows) {
        RaiseAccessibleEvent(EVENT_OBJECT_REORDER);
    }
}

void CListUI::SetAttribute(LPCWSTR name, LPCWSTR value) {
    std::wstring key = name != nullptr ? name : L"";
    DWORD color = 0;
    if (key == L"itembkcolor") {
        if (render::ParseColor(value, color)) itemBkColor_ = color;
    } else if (key == L"itemhotbkcolor") {
        if (render::ParseColor(value, color)) itemHotBkColor_ = color;
    } else if (key == L"itemselectedbkcolor") {
        if (render::ParseColor(value, color)) itemSelectedBkColor_ = color;
    } else {
        CVerticalLayoutUI::SetAttribute(name, value);
    }
}

// Returns -1 between rows and below the last one; hidden rows are skipped.
int CListUI::RowAt(POINT pt) const {
    for (size_t i = 0; i < items_.size(); ++i) {
        RECT rect = items_[i]->GetPos();
        if (items_[i]->IsVisible() && ::PtInRect(&rect, pt)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

CControlUI* CListUI::FindControlAt(POINT pt) {
    // Rows are pictures of a record: the list itself takes every click on them.
    if (!IsVisible() || !::PtInRect(&pos_, pt)) {
        return nullptr;
    }
    return this;
}

void CListUI::DoEvent(TEventUI& event) {
    switch (event.type) {
    case UIEventType::MouseMove:
    case UIEventType::MouseEnter: {
        int row = RowAt(event.ptMouse);
        if (row != hotRow_) {
            hotRow_ = row;
            Invalidate();
        }
        CVerticalLayoutUI::DoEvent(event);
        return;
    }
    case UIEventType::MouseLeave:
        hotRow_ = -1;
        Invalidate();
        CVerticalLayoutUI::DoEvent(event);
        return;
    case UIEventType::ButtonDown:
    case UIEventType::DoubleClick:
        pressedRow_ = RowAt(event.ptMouse);
        return;
    case UIEventType::ButtonUp: {
        int row = RowAt(event.ptMouse);
        int pressed = pressedRow_;
        pressedRow_ = -1;
        // A click needs press and release on the same row, so dragging to another row or off the
        // list cancels it.
        if (row >= 0 && row == pressed) {
            ClickRow(row);
        }
        return;
    }
    case UIEventType::KeyDown: {
        int count = GetCount();
        if (count == 0) {
            return;
        }
        // Arrows stop at the ends. With nothing selected (-1), Down gives -1 + 1 = 0 and Up also
        // gives 0, so either key picks the first row.
        int row = current_;
        if (event.wParam == VK_DOWN) {
            row = row < count - 1 ? row + 1 : count - 1;
        } else if (event.wParam == VK_UP) {
            row = row > 0 ? row - 1 : 0;
        } else if (event.wParam == VK_SPACE || event.wParam == VK_RETURN) {
            if (current_ >= 0 && manager_ != nullptr) {
                manager_->SendNotify(GetItemAt(current_), kNotifyItemClick, static_cast<WPARAM>(current_));
            }
            return;
        } else {
            return;
        }
        // At either end the row stays the same and nothing is sent. Otherwise an arrow key reports
        // a selection change and then an item click, as a mouse click does.
        if (row != current_ && SelectItem(row) && manager_ != nullptr) {
            manager_->SendNotify(GetItemAt(row), kNotifyItemClick, static_cast<WPARAM>(row));
        }
        return;
    }
    default:
        CVerticalLayoutUI::DoEvent(event);
        return;
    }
}

void CListUI::PaintChildren(HDC dc, const RECT& paint) {
    for (size_t i = 0; i < items_.size(); ++i) {
        CControlUI* item = items_[i];
        if (!item->IsVisible()) {
            continue;
        }
        int row = static_cast<int>(i);
        // The selected colour wins over the hot one, and a colour of 0 paints nothing. The fill
        // comes before DoPaint, so the row's own content lies on top.
        DWORD color = row == current_ ? itemSelectedBkColor_ : row == hotRow_ ? itemHotBkColor_ : itemBkColor_;
        if (color != 0) {
            render::FillRect(dc, item->GetPos(), color, Scale(item->GetBorderRound()));
        }
        item->DoPaint(dc, paint);
    }
}

}  // namespace DuiLib
