/*
 * Maps skin class names to functions that allocate the matching control, in one process-wide table
 * that the constructor fills on first use. Lookup and registration both scan the table and compare
 * with lstrcmpiW, so the case of a name does not matter. The creators registered here return a
 * plain new object, which the caller has to own or hand on.
 */
#include "duilib/Core/UIControlFactory.h"

#include "duilib/Control/UIButton.h"
#include "duilib/Control/UICheckBox.h"
#include "duilib/Control/UIEdit.h"
#include "duilib/Control/UIImage.h"
#include "duilib/Control/UILabel.h"
#include "duilib/Control/UIList.h"
#include "duilib/Control/UISlider.h"
#include "duilib/Layout/UIHorizontalLayout.h"
#include "duilib/Layout/UITabLayout.h"
#include "duilib/Layout/UIVerticalLayout.h"

namespace DuiLib {

namespace {
template <typename T>
CControlUI* Make() {
    return new T();
}
}  // namespace

CControlFactory& CControlFactory::GetInstance() {
    static CControlFactory factory;
    return factory;
}

CControlFactory::CControlFactory() {
    RegisterControl(L"Control", &Make<CControlUI>);
    RegisterControl(L"Label", &Make<CLabelUI>);
    RegisterControl(L"Text", &Make<CLabelUI>);
    RegisterControl(L"Image", &Make<CImageUI>);
    RegisterControl(L"Button", &Make<CButtonUI>);
    RegisterControl(L"CheckBox", &Make<CCheckBoxUI>);
    RegisterControl(L"Container", &Make<CContainerUI>);
    RegisterControl(L"VerticalLayout", &Make<CVerticalLayoutUI>);
    RegisterControl(L"HorizontalLayout", &Make<CHorizontalLayoutUI>);
    RegisterControl(L"TabLayout", &Make<CTabLayoutUI>);
    RegisterControl(L"List", &Make<CListUI>);
    RegisterControl(L"Slider", &Make<CSliderUI>);
    // Two names can share one class: Progress creates a CSliderUI just as Slider does, and Text a
    // CLabelUI as Label does.
    RegisterControl(L"Progress", &Make<CSliderUI>);
    RegisterControl(L"Edit", &Make<CEditUI>);
}

CControlUI* CControlFactory::CreateControl(LPCWSTR className) const {
    if (className == nullptr) {
        return nullptr;
    }
    for (const auto& [name, creator] : entries_) {
        if (::lstrcmpiW(name.c_str(), className) == 0) {
            return creator();
        }
    }
    return nullptr;
}

void CControlFactory::RegisterControl(LPCWSTR className, ControlCreator creator) {
    if (className == nullptr || creator == nullptr) {
        return;
    }
    // A known name gets its creator replaced in place, so names stay unique and CreateControl can
    // stop at the first match: registering "button" takes over "Button".
    for (auto& entry : entries_) {
        if (::lstrcmpiW(entry.first.c_str(), className) == 0) {
            entry.second = creator;
            return;
        }
    }
    entries_.emplace_back(className, creator);
}

}  // namespace DuiLib
