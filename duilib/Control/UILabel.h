#pragma once
// Text on an optional background.

#include "duilib/Core/UIControl.h"

namespace DuiLib {

class CLabelUI : public CControlUI {
public:
    LPCWSTR GetClass() const override;
};

}  // namespace DuiLib
