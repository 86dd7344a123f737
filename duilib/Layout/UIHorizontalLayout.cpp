#include "duilib/Layout/UIHorizontalLayout.h"

namespace DuiLib {

LPCWSTR CHorizontalLayoutUI::GetClass() const { return L"HorizontalLayout"; }

void CHorizontalLayoutUI::SetPos(RECT pos) {
    CControlUI::SetPos(pos);
    RECT content = ContentRect();
    int width = content.right - content.left;
    int height = content.bottom - content.top;
    int gap = Scale(childPadding_);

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
        fixedTotal += Scale(padding.left) + Scale(padding.right);
        if (size.cx > 0) {
            fixedTotal += size.cx;
        } else {
            ++stretchCount;
        }
    }
    if (visibleCount > 1) {
        fixedTotal += gap * (visibleCount - 1);
    }
    int remaining = width - fixedTotal;
    if (remaining < 0) remaining = 0;
    int stretchLeft = stretchCount;

    int x = content.left;
    if (stretchCount == 0 && childAlign_ != TextAlign::Left) {
        x += childAlign_ == TextAlign::Center ? remaining / 2 : remaining;
    }
    for (CControlUI* item : items_) {
        if (!item->IsVisible()) {
            continue;
        }
        RECT padding = item->GetPadding();
        int available = height - Scale(padding.top) - Scale(padding.bottom);
        SIZE size = item->EstimateSize({width, available});
        int itemWidth = size.cx;
        if (itemWidth <= 0) {
            itemWidth = stretchLeft > 0 ? remaining / stretchLeft : 0;
            remaining -= itemWidth;
            --stretchLeft;
        }
        int itemHeight = size.cy > 0 && size.cy < available ? size.cy : available;
        int y = content.top + Scale(padding.top);
        if (itemHeight < available) {
            if (childVAlign_ == TextVAlign::Center) y += (available - itemHeight) / 2;
            else if (childVAlign_ == TextVAlign::Bottom) y += available - itemHeight;
        }
        x += Scale(padding.left);
        item->SetPos({x, y, x + itemWidth, y + itemHeight});
        x += itemWidth + Scale(padding.right) + gap;
    }
}

}  // namespace DuiLib
