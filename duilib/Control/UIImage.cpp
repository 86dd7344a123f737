/*
 * Supplies only the class name; everything else comes from CControlUI.
 */
#include "duilib/Control/UIImage.h"

namespace DuiLib {

LPCWSTR CImageUI::GetClass() const { return L"Image"; }

}  // namespace DuiLib
