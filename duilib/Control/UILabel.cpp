#include "duilib/Control/UILabel.h"

namespace DuiLib {

LPCWSTR CLabelUI::GetClass() const { return L"Label"; }

LPCWSTR CImageUI::GetClass() const { return L"Image"; }

}  // namespace DuiLib
