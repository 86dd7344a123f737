/*
 * Keeps an ordered list of child controls that it owns, and passes layout, painting, hit testing,
 * search, manager changes and visibility down to them. Painting and search walk items_ forwards
 * while hit testing walks it backwards, so the position in the list decides both what lies on top
 * and what gets the mouse. Changing the list or the spacing ends in NeedUpdate, and SetPos then
 * gives the children their rectangles. SetPos and DoPaint both rely on ContentRect, so children
 * are clipped to the same area they were placed in.
 */
#include "duilib/Core/UIContainer.h"

#include "duilib/Core/UIManager.h"
#include "duilib/Core/UIRender.h"

#include <algorithm>

namespace DuiLib {

CContainerUI::~CContainerUI() {
    // Children first; each detaches itself from the manager's focus and hover on the way.
    for (CControlUI* item : items_) {
        delete item;
    }
    items_.clear();
}

LPCWSTR CContainerUI::GetClass() const { return L"Container"; }

bool CContainerUI::Add(CControlUI* control) {
    return AddAt(control, static_cast<int>(items_.size()));
}

// On true the container owns the control and will delete it; on false the caller still owns it. An
// index equal to the count appends, so with 3 children 0 to 3 are accepted.
bool CContainerUI::AddAt(CControlUI* control, int index) {
    if (control == nullptr || index < 0 || index > static_cast<int>(items_.size())) {
        return false;
    }
    // A control listed twice would be deleted twice by the destructor.
    if (std::find(items_.begin(), items_.end(), control) != items_.end()) {
        return false;
    }
    items_.insert(items_.begin() + index, control);
    // The manager comes first because SetInternVisible needs it to drop focus and hover. A control
    // added to a hidden container thus starts out hidden.
    control->SetManager(manager_, this, true);
    control->SetInternVisible(IsVisible());
    NeedUpdate();
    return true;
}

bool CContainerUI::Remove(CControlUI* control) {
    auto it = std::find(items_.begin(), items_.end(), control);
    if (it == items_.end()) {
        return false;
    }
    // Taken off the list before the delete, so nothing the destructor triggers can find a dying
    // child here. After true the caller's pointer is dead.
    items_.erase(it);
    delete control;
    NeedUpdate();
    return true;
}

void CContainerUI::RemoveAll() {
    std::vector<CControlUI*> items;
    // The list is already empty while the children are destroyed, so a call back into this
    // container meets no deleted pointers.
    items.swap(items_);
    for (CControlUI* item : items) {
        delete item;
    }
    NeedUpdate();
}

int CContainerUI::GetCount() const { return static_cast<int>(items_.size()); }

CControlUI* CContainerUI::GetItemAt(int index) const {
    if (index < 0 || index >= static_cast<int>(items_.size())) {
        return nullptr;
    }
    return items_[static_cast<size_t>(index)];
}

int CContainerUI::GetItemIndex(CControlUI* control) const {
    auto it = std::find(items_.begin(), items_.end(), control);
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

void CContainerUI::SetInset(RECT inset) { inset_ = inset; NeedUpdate(); }
void CContainerUI::SetChildPadding(int padding) { childPadding_ = padding; NeedUpdate(); }

void CContainerUI::SetAttribute(LPCWSTR name, LPCWSTR value) {
    std::wstring key = name != nullptr ? name : L"";
    std::wstring v = value != nullptr ? value : L"";
    if (key == L"inset") {
        SetInset(render::ParseRect(value));
    } else if (key == L"childpadding") {
        SetChildPadding(render::ParseInt(value));
    } else if (key == L"childalign") {
        childAlign_ = v == L"center" ? TextAlign::Center : v == L"right" ? TextAlign::Right : TextAlign::Left;
        NeedUpdate();
    } else if (key == L"childvalign") {
        childVAlign_ = v == L"center" || v == L"vcenter" ? TextVAlign::Center : v == L"bottom" ? TextVAlign::Bottom : TextVAlign::Top;
        NeedUpdate();
    } else {
        CControlUI::SetAttribute(name, value);
    }
}

RECT CContainerUI::ContentRect() const {
    RECT rect = pos_;
    rect.left += Scale(inset_.left);
    rect.top += Scale(inset_.top);
    rect.right -= Scale(inset_.right);
    rect.bottom -= Scale(inset_.bottom);
    // Insets wider than the control give an empty rectangle instead of an inverted one: 0 to 20
    // with 15 off each side would be 15 to 5, and becomes 15 to 15.
    if (rect.right < rect.left) rect.right = rect.left;
    if (rect.bottom < rect.top) rect.bottom = rect.top;
    return rect;
}

void CContainerUI::SetPos(RECT pos) {
    // A plain container stacks its children on top of each other, each filling the content.
    CControlUI::SetPos(pos);
    // Must follow the base call, since ContentRect reads the pos_ stored there.
    RECT content = ContentRect();
    for (CControlUI* item : items_) {
        if (!item->IsVisible()) {
            continue;
        }
        RECT padding = item->GetPadding();
        RECT child = {content.left + Scale(padding.left), content.top + Scale(padding.top),
                      content.right - Scale(padding.right), content.bottom - Scale(padding.bottom)};
        SIZE size = item->EstimateSize({child.right - child.left, child.bottom - child.top});
        // A size of 0 keeps the stretched edge. With content from 0 to 200 and 10 of padding on
        // both sides the child spans 10 to 190; a fixed width of 50 makes it 10 to 60.
        if (size.cx > 0) child.right = child.left + size.cx;
        if (size.cy > 0) child.bottom = child.top + size.cy;
        item->SetPos(child);
    }
}

void CContainerUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
    CControlUI::SetManager(manager, parent, init);
    for (CControlUI* item : items_) {
        // Children get this container as their parent, not the parent passed in.
        item->SetManager(manager, this, init);
    }
}

CControlUI* CContainerUI::FindControlAt(POINT pt) {
    if (!IsVisible() || !::PtInRect(&pos_, pt)) {
        return nullptr;
    }
    // Later children paint over earlier ones, so they are hit first.
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
        if (CControlUI* hit = (*it)->FindControlAt(pt)) {
            return hit;
        }
    }
    // No child was hit, so the point belongs to the container's own background.
    return this;
}

// Tests the container before its children and goes depth first; hidden controls are visited too.
CControlUI* CContainerUI::FindControl(bool (*visit)(CControlUI*, void*), void* data) {
    if (visit(this, data)) {
        return this;
    }
    for (CControlUI* item : items_) {
        if (CControlUI* found = item->FindControl(visit, data)) {
            return found;
        }
    }
    return nullptr;
}

void CContainerUI::DoPaint(HDC dc, const RECT& paint) {
    RECT overlap{};
    if (!::IntersectRect(&overlap, &paint, &pos_)) {
        return;
    }
    PaintBkColor(dc);
    PaintBkImage(dc);
    PaintStatusImage(dc);
    PaintText(dc);
    {
        // Children that do not fit (too many list rows) are cut at the edge of the content area.
        RECT content = ContentRect();
        RECT visible{};
        if (::IntersectRect(&visible, &overlap, &content)) {
            int saved = ::SaveDC(dc);
            ::IntersectClipRect(dc, visible.left, visible.top, visible.right, visible.bottom);
            // The clip is undone before the border and focus ring are drawn, as these lie on pos_
            // and would otherwise be cut at the inset.
            PaintChildren(dc, visible);
            ::RestoreDC(dc, saved);
        }
    }
    PaintBorder(dc);
    PaintFocusRing(dc);
}

void CContainerUI::PaintChildren(HDC dc, const RECT& paint) {
    for (CControlUI* item : items_) {
        if (item->IsVisible()) {
            item->DoPaint(dc, paint);
        }
    }
}

void CContainerUI::SetVisible(bool visible) {
    CControlUI::SetVisible(visible);
}

// SetVisible in the base calls this once visible_ has its new value, so IsVisible already gives
// the new answer.
void CContainerUI::PropagateVisibility() {
    for (CControlUI* item : items_) {
        item->SetInternVisible(IsVisible());
    }
}

void CContainerUI::SetInternVisible(bool visible) {
    CControlUI::SetInternVisible(visible);
    for (CControlUI* item : items_) {
        // Passes on IsVisible rather than the argument: if this container is hidden itself, its
        // children stay hidden even when an ancestor is shown.
        item->SetInternVisible(IsVisible());
    }
}

}  // namespace DuiLib
