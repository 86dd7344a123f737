/*
 * Lays the visible children out in one line, in two passes over items_. The first pass adds up
 * fixed lengths, paddings and gaps and counts the children that stretch; the second gives each
 * child its length, width and place and calls its SetPos. Axis translates between along/across and
 * x/y, so the same arithmetic serves both directions, and the two alignment settings swap roles
 * with it.
 */
#include "duilib/Layout/UILinearLayout.h"

namespace DuiLib {
namespace {

enum class LineAlign { Start, Center, End };

LineAlign FromHorizontal(TextAlign align) {
    return align == TextAlign::Left ? LineAlign::Start : align == TextAlign::Center ? LineAlign::Center : LineAlign::End;
}

LineAlign FromVertical(TextVAlign align) {
    return align == TextVAlign::Top ? LineAlign::Start : align == TextVAlign::Center ? LineAlign::Center : LineAlign::End;
}

int AlignedOffset(LineAlign align, int freeSpace) {
    switch (align) {
        case LineAlign::Center: return freeSpace / 2;
        case LineAlign::End: return freeSpace;
        case LineAlign::Start: break;
    }
    return 0;
}

// Names the two directions: "along" the line and "across" it.
struct Axis {
    bool vertical;

    int Along(SIZE size) const { return vertical ? size.cy : size.cx; }
    int Across(SIZE size) const { return vertical ? size.cx : size.cy; }
    // The inverse of Along and Across: a length of 100 and a width of 20 become SIZE{100, 20}
    // horizontally and SIZE{20, 100} vertically.
    SIZE Make(int along, int across) const { return vertical ? SIZE{across, along} : SIZE{along, across}; }
    int LeadAlong(RECT rect) const { return vertical ? rect.top : rect.left; }
    int TrailAlong(RECT rect) const { return vertical ? rect.bottom : rect.right; }
    int LeadAcross(RECT rect) const { return vertical ? rect.left : rect.top; }
    int TrailAcross(RECT rect) const { return vertical ? rect.right : rect.bottom; }
    RECT Place(int along, int across, int alongSize, int acrossSize) const {
        return vertical ? RECT{across, along, across + acrossSize, along + alongSize}
                        : RECT{along, across, along + alongSize, across + acrossSize};
    }
};

}  // namespace

void CLinearLayoutUI::ArrangeAlong(LayoutAxis layoutAxis) {
    const Axis axis{layoutAxis == LayoutAxis::Vertical};
    const LineAlign alignAlong = axis.vertical ? FromVertical(childVAlign_) : FromHorizontal(childAlign_);
    const LineAlign alignAcross = axis.vertical ? FromHorizontal(childAlign_) : FromVertical(childVAlign_);

    RECT content = ContentRect();
    const SIZE contentSize{content.right - content.left, content.bottom - content.top};
    const int lineLength = axis.Along(contentSize);
    const int lineWidth = axis.Across(contentSize);
    const int gap = Scale(childPadding_);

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
        SIZE size = item->EstimateSize(contentSize);
        fixedTotal += Scale(axis.LeadAlong(padding)) + Scale(axis.TrailAlong(padding));
        // A length of zero or less marks a stretching child; only its paddings count as fixed.
        if (axis.Along(size) > 0) {
            fixedTotal += axis.Along(size);
        } else {
            ++stretchCount;
        }
    }
    if (visibleCount > 1) {
        // Gaps lie between visible children only: three children take two.
        fixedTotal += gap * (visibleCount - 1);
    }
    int remaining = lineLength - fixedTotal;
    // When the fixed parts overflow the line, stretching children get length 0 and the fixed ones
    // keep their size.
    if (remaining < 0) remaining = 0;
    int stretchLeft = stretchCount;

    int along = axis.LeadAlong(content);
    // A stretching child uses up the free space, so aligning the whole line matters only without
    // one.
    if (stretchCount == 0) {
        along += AlignedOffset(alignAlong, remaining);
    }
    for (CControlUI* item : items_) {
        if (!item->IsVisible()) {
            continue;
        }
        RECT padding = item->GetPadding();
        int available = lineWidth - Scale(axis.LeadAcross(padding)) - Scale(axis.TrailAcross(padding));
        SIZE size = item->EstimateSize(axis.Make(lineLength, available));
        int itemLength = axis.Along(size);
        if (itemLength <= 0) {
            // Dividing the rest by the children still to be served spreads the rounding: 100 over
            // three gives 33, then 67 / 2 = 33, then 34. The test for zero avoids a division by
            // zero when a child stretches only under this second estimate.
            itemLength = stretchLeft > 0 ? remaining / stretchLeft : 0;
            remaining -= itemLength;
            --stretchLeft;
        }
        // A child with no width of its own, or one wider than the space, gets the available width.
        int itemWidth = axis.Across(size) > 0 && axis.Across(size) < available ? axis.Across(size) : available;
        int across = axis.LeadAcross(content) + Scale(axis.LeadAcross(padding));
        if (itemWidth < available) {
            across += AlignedOffset(alignAcross, available - itemWidth);
        }
        along += Scale(axis.LeadAlong(padding));
        item->SetPos(axis.Place(along, across, itemLength, itemWidth));
        along += itemLength + Scale(axis.TrailAlong(padding)) + gap;
    }
}

}  // namespace DuiLib
