#pragma once
// A control that shows its bkimage (an icon or picture); "Image" in skins.

#include "duilib/Core/UIControl.h"

namespace DuiLib {

class CImageUI : public CControlUI {
public:
    LPCWSTR GetClass() const override;
};

}  // namespace DuiLib
