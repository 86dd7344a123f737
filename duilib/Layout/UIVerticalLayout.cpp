/*
 * Passes the rectangle to CControlUI first, then arranges the children along the vertical axis.
 */
#include "duilib/Layout/UIVerticalLayout.h"

namespace DuiLib {

LPCWSTR CVerticalLayoutUI::GetClass() const { return L"VerticalLayout"; }

void CVerticalLayoutUI::SetPos(RECT pos) {
    CControlUI::SetPos(pos);
    ArrangeAlong(LayoutAxis::Vertical);
}

}  // namespace DuiLib
