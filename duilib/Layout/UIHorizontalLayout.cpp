/*
 * Passes the rectangle to CControlUI first, then arranges the children along the horizontal axis.
 */
#include "duilib/Layout/UIHorizontalLayout.h"

namespace DuiLib {

LPCWSTR CHorizontalLayoutUI::GetClass() const { return L"HorizontalLayout"; }

void CHorizontalLayoutUI::SetPos(RECT pos) {
    CControlUI::SetPos(pos);
    ArrangeAlong(LayoutAxis::Horizontal);
}

}  // namespace DuiLib
