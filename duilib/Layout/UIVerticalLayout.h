#pragma once
// Stacks children top to bottom: fixed heights first, the rest shared by stretching children.

#include "duilib/Layout/UILinearLayout.h"

namespace DuiLib {

class CVerticalLayoutUI : public CLinearLayoutUI {
public:
    LPCWSTR GetClass() const override;
    void SetPos(RECT pos) override;
};

}  // namespace DuiLib
