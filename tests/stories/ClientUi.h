#pragma once
// The client's window as a person works it from outside its process: the elements and names it
// offers screen readers (its IAccessible tree, asked for across the process boundary), clicks at
// an element's place on the screen and characters typed into the field that has the focus.

#include "base/ComPtr.h"

#include <windows.h>
#include <oleacc.h>

#include <string>
#include <vector>

struct UiElement {
    std::wstring name;
    LONG role = 0;
    LONG state = 0;
    RECT place{};  // on the screen
};

class ClientUi {
public:
    ClientUi() = default;
    ClientUi(const ClientUi&) = delete;
    ClientUi& operator=(const ClientUi&) = delete;

    // Waits for a visible client window (class "VelquoraSSD") and connects to its tree.
    [[nodiscard]] bool Attach(DWORD timeoutMs);
    // Drops the connection (the window stays).
    void Detach();
    [[nodiscard]] HWND window() const noexcept { return window_; }
    [[nodiscard]] DWORD processId() const noexcept { return processId_; }
    // HRESULT of the last connection attempt.
    [[nodiscard]] HRESULT connectResult() const noexcept { return connectResult_; }

    // Every element of the window, depth first (the rows of lists included).
    [[nodiscard]] std::vector<UiElement> Elements() const;
    // Whether an element of that name and role is shown now.
    [[nodiscard]] bool Shows(const std::wstring& name, LONG role) const;
    // Waits until an element of that name and role is shown.
    [[nodiscard]] bool WaitFor(const std::wstring& name, LONG role, DWORD timeoutMs) const;
    // The names of the shown elements of a role, in order.
    [[nodiscard]] std::vector<std::wstring> Names(LONG role) const;

    // Presses and releases the left button over the element's centre; false when it is not shown
    // or unavailable.
    bool Click(const std::wstring& name, LONG role) const;
    // Clicks into the field of that name and types the text, one character at a time.
    bool Type(const std::wstring& fieldName, const std::wstring& text) const;

    // Closes the window with its close button, as a person does, and waits for its process to end.
    bool CloseWithButton(const std::wstring& closeName, DWORD timeoutMs);

private:
    bool Find(const std::wstring& name, LONG role, UiElement& found) const;

    HWND window_ = nullptr;
    DWORD processId_ = 0;
    DWORD threadId_ = 0;
    HRESULT connectResult_ = E_FAIL;
    base::ComPtr<IAccessible> root_;
};

// The visible client window, or null.
[[nodiscard]] HWND FindClientWindow();
// Waits until no client process window is left and the process of `processId` has ended.
[[nodiscard]] bool WaitForProcessEnd(DWORD processId, DWORD timeoutMs);
