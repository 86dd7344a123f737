#pragma once
// The main window's overrides run inside the window procedure, where no exception may pass.
// An exception escaping an override's body is reported under the override's name and ends the
// process, instead of unwinding through the system's window code.

#include <windows.h>

#include <exception>

[[noreturn]] inline void ReportEscapedException(const wchar_t* overrideName) noexcept {
    ::OutputDebugStringW(overrideName);
    std::terminate();
}

template <typename Body>
auto RunOverride(const wchar_t* overrideName, Body body) noexcept -> decltype(body()) {
    try {
        return body();
    } catch (...) {
        ReportEscapedException(overrideName);
    }
}
