#pragma once
// A skinned test window that records its notifications, and helpers that drive it like a user.

#include "duilib/UIlib.h"

#include <functional>
#include <string>
#include <vector>

namespace duilib_test {

struct Note {
    std::wstring type;
    std::wstring sender;
    DuiLib::CControlUI* control = nullptr;
    UINT_PTR tag = 0;
};

class TestWindow : public DuiLib::WindowImplBase {
public:
    explicit TestWindow(std::wstring skin = L"test_window.xml", bool* finalFlag = nullptr)
        : skin_(std::move(skin)), finalFlag_(finalFlag) {}

    std::vector<Note> notes;
    std::vector<UINT> customMessages;
    int initCalls = 0;
    // Runs for every notification before it is recorded (a test's own reaction).
    std::function<void(DuiLib::TNotifyUI&)> onNotify;
    // Whether the sender still looked pressed when a "click" arrived.
    bool clickWhilePressed = false;

    DuiLib::CPaintManagerUI& pm() { return m_pm; }
    // Notes of one type (all when empty).
    std::vector<Note> NotesOf(const std::wstring& type) const;

    void Notify(DuiLib::TNotifyUI& msg) override;

protected:
    LPCWSTR GetWindowClassName() const override { return L"DuiLibTestWindow"; }
    DuiLib::CDuiString GetSkinFile() override { return skin_.c_str(); }
    void Init() override { ++initCalls; }
    LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
    DuiLib::CControlUI* CreateControl(LPCWSTR className) override;
    void OnFinalMessage(HWND hWnd) override;

private:
    std::wstring skin_;
    bool* finalFlag_;
};

// Prepares the toolkit for the test skin beside the program (once per process).
void PrepareToolkit();
// Creates, shows and paints the test window; nullptr when it cannot be created.
TestWindow* OpenWindow(const std::wstring& skin = L"test_window.xml", bool* finalFlag = nullptr);
// Destroys the window if it still exists and lets its last messages through.
void CloseWindow(HWND hwnd);
// Dispatches this thread's messages for about `ms` milliseconds.
void Pump(DWORD ms = 30);
POINT Centre(DuiLib::CControlUI* control);
void PostMouse(HWND hwnd, UINT msg, POINT pt, WPARAM keys = 0);
// Press and release at the given points, then dispatch.
void Click(HWND hwnd, POINT down, POINT up);
void Click(HWND hwnd, POINT at);
// A key press to the window that has the keyboard focus, as the keyboard would send it.
void PressKey(WPARAM key, bool shift = false);
void TypeText(HWND target, const std::wstring& text);

}  // namespace duilib_test
