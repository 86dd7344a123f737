#pragma once
// Stacks children top to bottom: fixed heights first, the rest shared by stretching children.

#include "duilib/Core/UIContainer.h"

namespace DuiLib {

class CVerticalLayoutUI : public CContainerUI {
public:
    LPCWSTR GetClass() const override;
    void SetPos(RECT pos) override;
};

}  // namespace DuiLib
