#pragma once
// The one algorithm of the vertical and horizontal layouts: children in a line along one axis,
// fixed sizes first, the rest shared by the stretching children; across the line each child
// keeps its own size (or fills the line) and is aligned by the child alignment.

#include "duilib/Core/UIContainer.h"

namespace DuiLib {

enum class LayoutAxis { Horizontal, Vertical };

class CLinearLayoutUI : public CContainerUI {
protected:
    void ArrangeAlong(LayoutAxis axis);
};

}  // namespace DuiLib
