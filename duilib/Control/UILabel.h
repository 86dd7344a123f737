#pragma once
// Text on an optional background.

#include "duilib/Core/UIControl.h"

namespace DuiLib {

class CLabelUI : public CControlUI {
public:
    LPCWSTR GetClass() const override;
};

// A control that shows its bkimage (an icon or picture); "Image" in skins.
class CImageUI : public CControlUI {
public:
    LPCWSTR GetClass() const override;
};

}  // namespace DuiLib
