#pragma once
// Small pieces for reading a window as a screen reader does (MSAA).

#include <windows.h>
#include <oleacc.h>

#include <string>

namespace testsupport {

// The child identifier that names an accessible object itself.
inline VARIANT Self() {
    VARIANT self;
    ::VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    return self;
}

// The text of a BSTR an accessible object returned; the BSTR is freed.
inline std::wstring TakeBstr(BSTR text) {
    std::wstring result = text != nullptr ? std::wstring(text, ::SysStringLen(text)) : std::wstring();
    ::SysFreeString(text);
    return result;
}

}  // namespace testsupport
