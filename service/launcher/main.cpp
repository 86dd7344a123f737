// VelquoraSSDLauncher.exe: started by the service under a standard user's own token when a
// locked drive is attached. It asks for no rights itself; it asks the system's elevation prompt
// to start the client beside it, and ends. Its exit code is 0 when the client was started, else
// the Win32 error (ERROR_CANCELLED when the prompt was refused).

#include "base/DllSearch.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <string>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
    (void)base::RestrictLibrarySearchToSystem();  // first: before anything loads a library by name
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return static_cast<int>(ERROR_FILENAME_EXCED_RANGE);
    }
    // Only the client beside the launcher, never a program named by whoever started it.
    std::wstring client(path, length);
    client = client.substr(0, client.find_last_of(L'\\') + 1) + L"VelquoraSSD.exe";
    if (::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE) < 0) {
        return static_cast<int>(ERROR_INVALID_FUNCTION);
    }
    SHELLEXECUTEINFOW execute{};
    execute.cbSize = sizeof execute;
    execute.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    execute.lpVerb = L"runas";
    execute.lpFile = client.c_str();
    execute.nShow = SW_SHOWNORMAL;
    const DWORD result = ::ShellExecuteExW(&execute) ? ERROR_SUCCESS : ::GetLastError();
    ::CoUninitialize();
    return static_cast<int>(result);
}
