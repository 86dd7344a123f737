// The floor of the client's start-up figures: a plain Win32 window of the client's size, centred,
// that paints a background and one line of text, and nothing else. Started the same way as the
// client, it shows what the system itself costs for a painted, responsive window.

#include <windows.h>

namespace {

constexpr int kWidth = 900;
constexpr int kHeight = 600;
constexpr COLORREF kBackground = RGB(0xF8, 0xFA, 0xFC);
constexpr COLORREF kText = RGB(0x1E, 0x29, 0x3B);

LRESULT CALLBACK PlainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint{};
        HDC dc = ::BeginPaint(window, &paint);
        RECT client{};
        ::GetClientRect(window, &client);
        HBRUSH background = ::CreateSolidBrush(kBackground);
        ::FillRect(dc, &client, background);
        ::DeleteObject(background);
        ::SetBkMode(dc, TRANSPARENT);
        ::SetTextColor(dc, kText);
        ::DrawTextW(dc, L"Plain window", -1, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        ::EndPaint(window, &paint);
        return 0;
    }
    case WM_DESTROY:
        ::PostQuitMessage(0);
        return 0;
    default:
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = PlainWindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow
    windowClass.lpszClassName = L"VelquoraPlainWindow";
    if (::RegisterClassExW(&windowClass) == 0) {
        return 1;
    }
    RECT work{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int left = work.left + (work.right - work.left - kWidth) / 2;
    const int top = work.top + (work.bottom - work.top - kHeight) / 2;
    HWND window = ::CreateWindowExW(0, windowClass.lpszClassName, L"Plain window",
                                    WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_SYSMENU, left, top, kWidth,
                                    kHeight, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) {
        return 1;
    }
    ::ShowWindow(window, SW_SHOW);
    MSG message{};
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return 0;
}
