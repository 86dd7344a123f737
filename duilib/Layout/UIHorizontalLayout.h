#pragma once
// Places children left to right: fixed widths first, the rest shared by stretching children.

#include "duilib/Core/UIContainer.h"

namespace DuiLib {

class CHorizontalLayoutUI : public CContainerUI {
public:
    LPCWSTR GetClass() const override;
    void SetPos(RECT pos) override;
};

}  // namespace DuiLib
