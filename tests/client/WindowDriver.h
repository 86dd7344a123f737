#pragma once
// Opens the client's main window in this test process and works it as a person would: real
// mouse messages to the window, texts read from the controls.

#include "TestSupport.h"
#include "client/window/MainWnd.h"

#include <string>
#include <utility>

// Prepares the toolkit once per process: instance, skin folder beside the test, "res.xml".
void PrepareToolkit();

// Waits that keep this thread's windows handling their messages: the support library's.
using testsupport::PumpMessages;
using testsupport::WaitFor;

class WindowDriver {
public:
    WindowDriver() = default;
    ~WindowDriver() { Close(); }
    WindowDriver(const WindowDriver&) = delete;
    WindowDriver& operator=(const WindowDriver&) = delete;

    // Creates the window as start-up does (Init runs inside); false when no window resulted.
    // `window`, when given, is the object to use (a test's subclass); it releases itself.
    // Unless told otherwise (LeaveServiceCheckAlone), a stand-in named like the service runs,
    // so the window's service check asks nothing.
    [[nodiscard]] bool Open(CMainWnd* window = nullptr);
    void LeaveServiceCheckAlone() noexcept { keepServiceCheck_ = true; }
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

    // The field's native edit window, or null.
    [[nodiscard]] HWND NativeField(const wchar_t* name) const;
    // Clicks into the field (it takes the focus, the caret goes where the click was) and types
    // each character as the keyboard would deliver it.
    bool Type(const wchar_t* field, const std::wstring& text);
    // Pastes `text` from the clipboard into the field at its caret.
    bool Paste(const wchar_t* field, const std::wstring& text);
    // Enter in the focused field.
    void PressEnter();
    // Whether the keyboard focus is in the field.
    [[nodiscard]] bool HasFocus(const wchar_t* field) const;
    // The field's selection, as EM_GETSEL reports it.
    [[nodiscard]] std::pair<DWORD, DWORD> Selection(const wchar_t* field) const;

private:
    CMainWnd* window_ = nullptr;
    HWND handle_ = nullptr;
    bool keepServiceCheck_ = false;
};
