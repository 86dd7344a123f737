#pragma once
// Places children left to right: fixed widths first, the rest shared by stretching children.

#include "duilib/Layout/UILinearLayout.h"

namespace DuiLib {

class CHorizontalLayoutUI : public CLinearLayoutUI {
public:
    LPCWSTR GetClass() const override;
    void SetPos(RECT pos) override;
};

}  // namespace DuiLib
