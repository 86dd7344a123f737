#pragma once
// The registry of control creators by skin class name ("Button", "VerticalLayout", ...).

#include "duilib/Core/UIControl.h"

#include <string>
#include <utility>
#include <vector>

namespace DuiLib {

using ControlCreator = CControlUI* (*)();

class CControlFactory {
public:
    static CControlFactory& GetInstance();

    CControlUI* CreateControl(LPCWSTR className) const;  // nullptr for an unknown class
    void RegisterControl(LPCWSTR className, ControlCreator creator);

private:
    CControlFactory();
    std::vector<std::pair<std::wstring, ControlCreator>> entries_;
};

}  // namespace DuiLib
