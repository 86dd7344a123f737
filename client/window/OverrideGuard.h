#pragma once
// The main window's overrides run their bodies under a catch-all: an exception that escapes a
// body is thrown on as a wide text naming the override. They are called only from the toolkit's
// window procedure, which stops every exception there (a failed creation, or the end of the
// process), so none unwinds through the system's window code.

template <typename Body>
auto RunOverride(const wchar_t* overrideName, Body body) -> decltype(body()) {
    try {
        return body();
    } catch (...) {
        throw overrideName;
    }
}
