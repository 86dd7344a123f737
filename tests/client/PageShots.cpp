// Renders every page of the main window, in the language of this process, to BMP files for a
// person to review. Usage: client_page_shots OUTPUT_FOLDER LANGUAGE_NAME
// The drive shown is an unlocked emulator drive, so the capacity pages carry real figures.

#include "Emulator.h"
#include "WindowDriver.h"
#include "base/Win32Handles.h"
#include "client/text/LanguageFile.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

struct ScreenDc {
    HDC dc = ::GetDC(nullptr);
    ~ScreenDc() { ::ReleaseDC(nullptr, dc); }
};

bool SaveWindowBitmap(HWND window, const std::wstring& path) {
    RECT rect{};
    ::GetWindowRect(window, &rect);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    ScreenDc screen;
    HDC memory = ::CreateCompatibleDC(screen.dc);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(screen.dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (memory == nullptr || bitmap == nullptr) {
        if (bitmap != nullptr) ::DeleteObject(bitmap);
        if (memory != nullptr) ::DeleteDC(memory);
        return false;
    }
    HGDIOBJ previous = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, width, height, screen.dc, rect.left, rect.top, SRCCOPY);
    ::SelectObject(memory, previous);
    ::GdiFlush();

    const DWORD stride = static_cast<DWORD>((width * 3 + 3) & ~3);
    const DWORD imageSize = stride * static_cast<DWORD>(height);
    BITMAPFILEHEADER header{};
    header.bfType = 0x4D42;
    header.bfOffBits = sizeof header + sizeof info.bmiHeader;
    header.bfSize = header.bfOffBits + imageSize;
    bool written = false;
    base::UniqueFileHandle file(
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file) {
        DWORD count = 0;
        written = ::WriteFile(file.get(), &header, sizeof header, &count, nullptr) &&
                  ::WriteFile(file.get(), &info.bmiHeader, sizeof info.bmiHeader, &count, nullptr) &&
                  ::WriteFile(file.get(), bits, imageSize, &count, nullptr);
    }
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    return written;
}

void Settle(HWND window) {
    for (int i = 0; i < 10; ++i) {
        PumpMessages();
        ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        ::Sleep(30);
    }
    // What the last repaint drew (a field's tip, say) reaches the screen when the window's thread
    // next waits for messages: a capture taken at once shows the screen before it.
    for (int i = 0; i < 10; ++i) {
        PumpMessages();
        ::Sleep(20);
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::fputs("usage: client_page_shots OUTPUT_FOLDER LANGUAGE_NAME\n", stderr);
        return 2;
    }
    const std::wstring folder = argv[1];
    const std::wstring language = argv[2];
    SelectLanguageFile();

    EmulatorDrives drives(L"page-shots");
    if (!drives.AddAndPlug(L"VQSHOTS00001", L"--password abc123")) {
        std::fputs("cannot add the emulator drive\n", stderr);
        return 1;
    }
    WindowDriver driver;
    if (!driver.Open()) {
        std::fputs("no window (no display?)\n", stderr);
        return 1;
    }
    CMainWnd& window = driver.window();
    window.ShowWindow(true, true);
    int failures = 0;
    for (unsigned page = 0; page < 8; ++page) {
        window.ShowPage(page);
        // As the status refresh shows it: the figures over the captions, a typed password masked.
        if (page == kPageUnlocked) {
            window.RefreshCapacityView();
        } else if (page == kPageLocked) {
            driver.Find(L"login_edit")->SetText(L"secret");
        } else if (page == kPageSetPassword) {
            driver.Find(L"create_first_edit")->SetText(L"abc123");
        }
        Settle(driver.handle());
        std::wstring path = folder + L"\\" + language + L"-page" + std::to_wstring(page) + L".bmp";
        if (!SaveWindowBitmap(driver.handle(), path)) {
            ++failures;
        }
    }
    // The two notices that share page 0 with the no-drive text.
    const struct {
        const wchar_t* name;
        const wchar_t* key;
    } notices[] = {{L"notice-two-drives", L"TIPS_Alert_TwoSSD_Warning"},
                   {L"notice-status-error", L"TIPS_Notice_GetStatusErro"}};
    for (const auto& notice : notices) {
        window.ShowPage(kPageNotice);
        window.GetPaintManager().FindControl(L"No_FindDevice")->SetText(GetLangText(notice.key).c_str());
        Settle(driver.handle());
        if (!SaveWindowBitmap(driver.handle(), folder + L"\\" + language + L"-" + notice.name + L".bmp")) {
            ++failures;
        }
    }
    window.ShowNoDeviceTexts();
    Settle(driver.handle());
    if (!SaveWindowBitmap(driver.handle(), folder + L"\\" + language + L"-notice-no-device.bmp")) {
        ++failures;
    }
    driver.Close();
    return failures == 0 ? 0 : 1;
}
