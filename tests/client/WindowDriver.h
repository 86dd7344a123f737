#pragma once
// Opens the client's main window in this test process and works it as a person would: real
// mouse messages to the window, texts read from the controls.

#include "client/window/MainWnd.h"

#include <string>

// Prepares the toolkit once per process: instance, skin folder beside the test, "res.xml".
void PrepareToolkit();

// Handles every message that is waiting; returns true if WM_QUIT was among them.
bool PumpMessages();

class WindowDriver {
public:
    WindowDriver() = default;
    ~WindowDriver() { Close(); }
    WindowDriver(const WindowDriver&) = delete;
    WindowDriver& operator=(const WindowDriver&) = delete;

    // Creates the window as start-up does (Init runs inside); false when no window resulted.
    // `window`, when given, is the object to use (a test's subclass); it releases itself.
    [[nodiscard]] bool Open(CMainWnd* window = nullptr);
    // Destroys the window (the object releases itself) and eats the WM_QUIT it posts.
    void Close();

    [[nodiscard]] CMainWnd& window() const { return *window_; }
    [[nodiscard]] HWND handle() const noexcept { return handle_; }
    [[nodiscard]] DuiLib::CControlUI* Find(const wchar_t* name) const;

    [[nodiscard]] int Page() const;
    [[nodiscard]] std::wstring Text(const wchar_t* name) const;
    [[nodiscard]] std::wstring ToolTip(const wchar_t* name) const;
    [[nodiscard]] std::wstring Tip(const wchar_t* name) const;
    [[nodiscard]] int SliderValue(const wchar_t* name) const;
    [[nodiscard]] int RowCount() const;

    // Presses and releases the left button over the control's centre; false when the control
    // is missing or not laid out.
    bool Click(DuiLib::CControlUI* control);
    bool Click(const wchar_t* name) { return Click(Find(name)); }

private:
    CMainWnd* window_ = nullptr;
    HWND handle_ = nullptr;
};
