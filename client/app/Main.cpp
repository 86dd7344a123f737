// Entry point of VelquoraSSD.exe: one client at a time, COM, the skin, the main window, the loop.

#include "base/DllSearch.h"
#include "base/SystemLibrary.h"
#include "base/Win32Handles.h"
#include "client/operations/SingleInstance.h"
#include "client/text/LanguageFile.h"
#include "client/window/MainWnd.h"
#include "client/window/ProcessDriveManager.h"

#include <objbase.h>
#include <windows.h>

#include <new>
#include <utility>
#include <string>

namespace {

constexpr DWORD kMainWindowStyle = 0x96C80000;  // popup, visible, clip siblings and children, caption, system menu
constexpr int kMainWindowWidth = 900;
constexpr int kMainWindowHeight = 600;
constexpr UINT kMainIconId = 135;

// Held until the process ends: its existence tells a second start that a client runs.
base::UniqueHandle singleInstanceMutex;
// Stays loaded for the life of the process.
HMODULE direct3dModule = nullptr;

// Nothing draws with Direct3D, so its library (and the graphics stack it brings) is loaded once
// the window has painted and its queue is idle, not on the way to the first paint.
void LoadDirect3d() noexcept {
    direct3dModule = base::LoadSystemLibrary(L"d3d9.dll");
    if (direct3dModule == nullptr) {
        // The window draws without Direct3D, so the client goes on without a warning; the two
        // texts are read as the start-up sequence prescribes and not shown.
        try {
            (void)GetLangText(L"MessageBoxLoadError");
            (void)GetLangText(L"MessageBoxPrompts");
        } catch (...) {
        }
    }
}

void CALLBACK LoadDirect3dWhenIdle(HWND, UINT, UINT_PTR timer, DWORD) noexcept {
    ::KillTimer(nullptr, timer);
    LoadDirect3d();
}

class ComApartment {
public:
    ComApartment() noexcept : result_(::CoInitialize(nullptr)) {}
    ~ComApartment() {
        if (SUCCEEDED(result_)) {
            ::CoUninitialize();
        }
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    [[nodiscard]] bool ready() const noexcept { return SUCCEEDED(result_); }

private:
    HRESULT result_;
};

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
    // Before anything can load a library by name. Without the call (an unpatched Windows 7) the
    // current folder is still taken out of the search, and the program goes on.
    (void)base::RestrictLibrarySearchToSystem();
    SelectLanguageFile();

    SingleInstanceClaim claim = ClaimSingleInstance();
    if (claim.anotherClientRuns) {
        return 0;
    }
    // Without a mutex of ours the client still runs, only unprotected against a second start.
    singleInstanceMutex = std::move(claim.mutex);

    ComApartment com;
    if (!com.ready()) {
        return 0;
    }

    DuiLib::CPaintManagerUI::SetInstance(instance);
    DuiLib::CPaintManagerUI::SetResourceType(1);
    DuiLib::CDuiString resourcePath = DuiLib::CPaintManagerUI::GetInstancePath() + L"skin\\";
    DuiLib::CPaintManagerUI::SetResourcePath(resourcePath);
    // A skin that fails to load shows as a window that cannot be created, below.
    (void)DuiLib::CResourceManager::GetInstance().LoadResource(L"res.xml", nullptr);

    CMainWnd* window = new (std::nothrow) CMainWnd();
    if (window == nullptr) {
        return 0;
    }
    const std::wstring title = GetLangText(L"AppName");
    if (window->Create(nullptr, title.c_str(), kMainWindowStyle, 0, 0, 0, kMainWindowWidth, kMainWindowHeight,
                       nullptr) == nullptr) {
        // A creation that failed after the window existed has already released the object in
        // its final message; one that failed before leaks it until the process ends, now.
        return 0;
    }
    window->CenterWindow();
    window->SetIcon(kMainIconId);
    window->ShowWindow(true, true);
    // A timer message comes only when nothing else waits, after the window's first paint.
    if (::SetTimer(nullptr, 0, 0, LoadDirect3dWhenIdle) == 0) {
        LoadDirect3d();
    }

    DuiLib::CPaintManagerUI::MessageLoop();
    // A worker still at work (an unlock the window was closed on) ends before the SDK goes.
    ReleaseProcessDriveManager();
    return 0;
}
