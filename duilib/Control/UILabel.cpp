/*
 * Supplies only the class name; everything else comes from CControlUI.
 */
#include "duilib/Control/UILabel.h"

namespace DuiLib {

LPCWSTR CLabelUI::GetClass() const { return L"Label"; }

}  // namespace DuiLib
