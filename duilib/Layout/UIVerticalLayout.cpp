#include "duilib/Layout/UIVerticalLayout.h"

namespace DuiLib {

LPCWSTR CVerticalLayoutUI::GetClass() const { return L"VerticalLayout"; }

void CVerticalLayoutUI::SetPos(RECT pos) {
    CControlUI::SetPos(pos);
    RECT content = ContentRect();
    int width = content.right - content.left;
    int height = content.bottom - content.top;
    int gap = Scale(childPadding_);

    // First pass: what the fixed children and all paddings and gaps take.
    int fixedTotal = 0;
    int stretchCount = 0;
    int visibleCount = 0;
    for (CControlUI* item : items_) {
        if (!item->IsVisible()) {
            continue;
        }
        ++visibleCount;
        RECT padding = item->GetPadding();
        SIZE size = item->EstimateSize({width, height});
        fixedTotal += Scale(padding.top) + Scale(padding.bottom);
        if (size.cy > 0) {
            fixedTotal += size.cy;
        } else {
            ++stretchCount;
        }
    }
    if (visibleCount > 1) {
        fixedTotal += gap * (visibleCount - 1);
    }
    int remaining = height - fixedTotal;
    if (remaining < 0) remaining = 0;
    int stretchLeft = stretchCount;

    int y = content.top;
    if (stretchCount == 0 && childVAlign_ != TextVAlign::Top) {
        y += childVAlign_ == TextVAlign::Center ? remaining / 2 : remaining;
    }
    for (CControlUI* item : items_) {
        if (!item->IsVisible()) {
            continue;
        }
        RECT padding = item->GetPadding();
        int available = width - Scale(padding.left) - Scale(padding.right);
        SIZE size = item->EstimateSize({available, height});
        int itemHeight = size.cy;
        if (itemHeight <= 0) {
            itemHeight = stretchLeft > 0 ? remaining / stretchLeft : 0;
            remaining -= itemHeight;
            --stretchLeft;
        }
        int itemWidth = size.cx > 0 && size.cx < available ? size.cx : available;
        int x = content.left + Scale(padding.left);
        if (itemWidth < available) {
            if (childAlign_ == TextAlign::Center) x += (available - itemWidth) / 2;
            else if (childAlign_ == TextAlign::Right) x += available - itemWidth;
        }
        y += Scale(padding.top);
        item->SetPos({x, y, x + itemWidth, y + itemHeight});
        y += itemHeight + Scale(padding.bottom) + gap;
    }
}

}  // namespace DuiLib
