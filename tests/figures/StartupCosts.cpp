// Where the client's start-up time and memory go: the client's own start-up steps, in the order
// its entry point takes them, in a fresh process, with the time since the process was created
// and the working set after each. The window is the client's own CMainWnd; its skin build and
// its Init are told apart by a subclass that stamps around them. The process ends after the
// first paint. Figures only; run it several times, the first steps depend on the file cache.
//
// Usage: startup_costs   (beside VelquoraSSD.exe's skin, with JMBRIDGE_STATE_DIR as for the client)

#include "ProcessFigures.h"
#include "base/DllSearch.h"
#include "base/SystemLibrary.h"
#include "client/text/LanguageFile.h"
#include "client/window/MainWnd.h"
#include "client/window/ProcessDriveManager.h"

#include <objbase.h>
#include <windows.h>

#include <cstdio>

namespace {

double SinceProcessCreatedMs() {
    FILETIME created{}, exited{}, kernel{}, user{};
    ::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user);
    FILETIME now{};
    ::GetSystemTimePreciseAsFileTime(&now);
    auto value = [](const FILETIME& time) {
        return (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    return static_cast<double>(value(now) - value(created)) / 10000.0;
}

double previousMs = 0.0;

void Stamp(const char* step) {
    const double now = SinceProcessCreatedMs();
    const ProcessFigures figures = ReadProcessFigures(::GetCurrentProcess());
    std::printf("  %-34s %8.1f ms  (+%7.1f)  working set %6.1f MiB\n", step, now, now - previousMs,
                MiB(static_cast<double>(figures.workingSet)));
    previousMs = now;
}

class StampedMainWnd : public CMainWnd {
protected:
    DuiLib::CDuiString GetSkinFile() override {
        Stamp("window created, skin build starts");
        return CMainWnd::GetSkinFile();
    }
    void Init() override {
        Stamp("skin built, Init starts");
        CMainWnd::Init();
        Stamp("Init done (drives listed)");
    }
};

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
    Stamp("entry point");
    (void)base::RestrictLibrarySearchToSystem();
    SelectLanguageFile();
    Stamp("language file chosen");
    // In the client the first connection to the display (the display driver and its libraries,
    // which any window pays) is made inside CoInitialize, for the apartment's window: made here
    // first, it shows as a line of its own instead of being counted to COM and the skin.
    if (HDC screen = ::GetDC(nullptr); screen != nullptr) {
        ::ReleaseDC(nullptr, screen);
    }
    Stamp("display connected");
    if (FAILED(::CoInitialize(nullptr))) {
        return 1;
    }
    Stamp("COM apartment entered");
    DuiLib::CPaintManagerUI::SetInstance(instance);
    DuiLib::CPaintManagerUI::SetResourceType(1);
    DuiLib::CPaintManagerUI::SetResourcePath(DuiLib::CPaintManagerUI::GetInstancePath() + L"skin\\");
    (void)DuiLib::CResourceManager::GetInstance().LoadResource(L"res.xml", nullptr);
    Stamp("res.xml loaded");
    auto* window = new StampedMainWnd();
    Stamp("CMainWnd built (library bound)");
    if (window->Create(nullptr, GetLangText(L"AppName").c_str(), 0x96C80000, 0, 0, 0, 900, 600, nullptr) == nullptr) {
        return 1;
    }
    Stamp("window created");
    window->CenterWindow();
    window->ShowWindow(true, true);
    Stamp("window shown");
    ::UpdateWindow(window->GetHWND());
    Stamp("first paint done");
    HMODULE direct3d = base::LoadSystemLibrary(L"d3d9.dll");  // as the client: once the window has painted
    Stamp(direct3d != nullptr ? "d3d9.dll loaded" : "d3d9.dll missing");
    MSG message{};
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    Stamp("queue empty");
    ::DestroyWindow(window->GetHWND());
    ReleaseProcessDriveManager();
    ::CoUninitialize();
    return 0;
}
