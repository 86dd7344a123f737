/*
 * Opens a real skinned window for a test, feeds it input and records what comes back. OpenWindow
 * prepares the toolkit once, then creates and shows the window. Posted mouse and character
 * messages wait in the thread's queue until Pump dispatches them, and the notifications that
 * follow are stored by Notify. Destroying the window deletes its object, so a TestWindow pointer
 * must not be used after CloseWindow.
 */
#include "TestWindow.h"

namespace duilib_test {

namespace {
// A control class known only to the test window's builder callback.
class GaugeUI : public DuiLib::CControlUI {
public:
    LPCWSTR GetClass() const override { return L"Gauge"; }
};
}  // namespace

std::vector<Note> TestWindow::NotesOf(const std::wstring& type) const {
    std::vector<Note> result;
    for (const Note& note : notes) {
        if (type.empty() || note.type == type) {
            result.push_back(note);
        }
    }
    return result;
}

void TestWindow::Notify(DuiLib::TNotifyUI& msg) {
    // Sampled before onNotify runs, since a handler may change the pressed state. The flag is not
    // reset here, so one such click leaves it set.
    if (msg.sType == L"click" && msg.pSender != nullptr && msg.pSender->IsPushed()) {
        clickWhilePressed = true;
    }
    if (onNotify) {
        onNotify(msg);
    }
    Note note;
    note.type = msg.sType.str();
    // Only the pointer is kept, so it is valid no longer than the control; sender and tag stay
    // readable after that.
    note.control = msg.pSender;
    if (msg.pSender != nullptr) {
        note.sender = msg.pSender->GetName().str();
        note.tag = msg.pSender->GetTag();
    }
    notes.push_back(note);
    WindowImplBase::Notify(msg);
}

LRESULT TestWindow::HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
    if (msg >= WM_APP && msg < WM_APP + 100) {
        customMessages.push_back(msg);
        handled = TRUE;
        return 7;
    }
    return WindowImplBase::HandleCustomMessage(msg, wParam, lParam, handled);
}

DuiLib::CControlUI* TestWindow::CreateControl(LPCWSTR className) {
    if (std::wstring(className) == L"Gauge") {
        return new GaugeUI();
    }
    return nullptr;
}

// The flag that finalFlag_ points to must outlive the window, and nothing may touch a member after
// the delete.
void TestWindow::OnFinalMessage(HWND hWnd) {
    WindowImplBase::OnFinalMessage(hWnd);
    if (finalFlag_ != nullptr) {
        *finalFlag_ = true;
    }
    delete this;
}

void PrepareToolkit() {
    static bool prepared = false;
    if (prepared) {
        return;
    }
    prepared = true;
    DuiLib::CPaintManagerUI::SetInstance(::GetModuleHandleW(nullptr));
    DuiLib::CPaintManagerUI::SetResourceType(1);
    DuiLib::CPaintManagerUI::SetResourcePath((DuiLib::CPaintManagerUI::GetInstancePath() + L"duilib_test_skin\\").GetData());
    (void)DuiLib::CResourceManager::GetInstance().LoadResource(L"res.xml");
}

TestWindow* OpenWindow(const std::wstring& skin, bool* finalFlag) {
    PrepareToolkit();
    auto* window = new TestWindow(skin, finalFlag);
    HWND hwnd = window->Create(nullptr, L"Toolkit test", WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU, 0,
                               0, 0, 900, 600);
    if (hwnd == nullptr) {
        return nullptr;  // the window object deleted itself in OnFinalMessage
    }
    window->CenterWindow();
    window->ShowWindow(true, true);
    ::UpdateWindow(hwnd);
    // These 60 ms and the 10 ms in CloseWindow make up the 70 ms that PaintBenchmark names.
    Pump(60);
    return window;
}

void CloseWindow(HWND hwnd) {
    if (hwnd != nullptr && ::IsWindow(hwnd)) {
        ::DestroyWindow(hwnd);
    }
    Pump(10);
}

void Pump(DWORD ms) {
    // The unsigned subtraction below survives the tick counter's wrap: from 0xFFFFFFF0 to
    // 0x0000000E it gives 30 ms.
    DWORD start = ::GetTickCount();
    MSG msg{};
    do {
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        ::Sleep(1);
    } while (::GetTickCount() - start < ms);
}

POINT Centre(DuiLib::CControlUI* control) {
    RECT rect = control->GetPos();
    return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

void PostMouse(HWND hwnd, UINT msg, POINT pt, WPARAM keys) {
    ::PostMessageW(hwnd, msg, keys, MAKELPARAM(pt.x, pt.y));
}

void Click(HWND hwnd, POINT down, POINT up) {
    PostMouse(hwnd, WM_MOUSEMOVE, down);
    PostMouse(hwnd, WM_LBUTTONDOWN, down, MK_LBUTTON);
    // With a different release point, this move drags the pointer there while the button is still
    // held.
    PostMouse(hwnd, WM_MOUSEMOVE, up, MK_LBUTTON);
    PostMouse(hwnd, WM_LBUTTONUP, up);
    Pump();
}

void Click(HWND hwnd, POINT at) { Click(hwnd, at, at); }

// Keys are sent, not posted, so they bypass the TranslateMessage in Pump that would make WM_CHAR
// of them; TypeText is for characters. Shift is set in this thread's keyboard state, where
// GetKeyState looks, and restored before pumping.
void PressKey(WPARAM key, bool shift) {
    BYTE state[256] = {};
    ::GetKeyboardState(state);
    BYTE saved = state[VK_SHIFT];
    if (shift) {
        state[VK_SHIFT] = 0x80;
        ::SetKeyboardState(state);
    }
    HWND target = ::GetFocus();
    UINT scan = ::MapVirtualKeyW(static_cast<UINT>(key), MAPVK_VK_TO_VSC);
    // Repeat count 1 and the scan code; a release also has the previous-state and transition bits.
    DWORD down = 1u | (scan << 16);
    // For scan code 0x0F, down is 0x000F0001 and up is 0xC00F0001.
    DWORD up = down | 0xC0000000u;
    ::SendMessageW(target, WM_KEYDOWN, key, static_cast<LPARAM>(static_cast<LONG>(down)));
    ::SendMessageW(target, WM_KEYUP, key, static_cast<LPARAM>(static_cast<LONG>(up)));
    if (shift) {
        state[VK_SHIFT] = saved;
        ::SetKeyboardState(state);
    }
    Pump();
}

void TypeText(HWND target, const std::wstring& text) {
    for (wchar_t ch : text) {
        ::PostMessageW(target, WM_CHAR, ch, 1);
    }
    Pump();
}

}  // namespace duilib_test
