// A library that only tells that it was loaded: when a process maps it, it leaves the file
// "<its own path>.loaded" beside itself. Planted under the names of system libraries beside the
// programs, it shows a program that takes a library from its own folder.

#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        wchar_t path[MAX_PATH + 8] = {};
        DWORD length = ::GetModuleFileNameW(self, path, MAX_PATH);
        if (length > 0 && length < MAX_PATH) {
            lstrcatW(path, L".loaded");
            HANDLE mark = ::CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            if (mark != INVALID_HANDLE_VALUE) {
                ::CloseHandle(mark);
            }
        }
    }
    return TRUE;
}
