#pragma once
// Builds a control tree from a skin XML file.

#include "duilib/Core/UIControl.h"
#include "duilib/Core/UIDefines.h"
#include "duilib/Core/UIManager.h"

namespace DuiLib {

class CDialogBuilder {
public:
    // xml: file name relative to the resource path. A <Window> root also applies its size,
    // caption, fonts and defaults to `manager`. With `parent` (a container) the tree is added to it.
    // Returns the root control (owned by the caller, or by `parent` when given), or nullptr.
    CControlUI* Create(LPCWSTR xml, LPCWSTR type = nullptr, IDialogBuilderCallback* callback = nullptr,
                       CPaintManagerUI* manager = nullptr, CControlUI* parent = nullptr);

    // The reason of the last failure (file missing, XML error with line, unknown control class).
    CDuiString GetLastErrorMessage() const { return lastError_; }

private:
    CDuiString lastError_;
};

}  // namespace DuiLib
