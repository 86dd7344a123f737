// Resets a drive's chip through its own load of the library, then either unloads the library at
// once and lives on for a while ("unload"), or ends the process at once ("exit"). The emulator's
// tests use it to see that a reset survives its caller.

#include <JMUsbDll.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3 || std::strlen(argv[1]) != 12 ||
        (std::strcmp(argv[2], "unload") != 0 && std::strcmp(argv[2], "exit") != 0)) {
        std::fputs("usage: jmusbdll_reset_probe SERIAL unload|exit\n", stderr);
        return 2;
    }
    wchar_t self[MAX_PATH] = {};
    DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring folder(self, length);
    folder = folder.substr(0, folder.find_last_of(L'\\'));
    HMODULE library = ::LoadLibraryW((folder + L"\\JMUsbDll.dll").c_str());
    if (library == nullptr) {
        std::fputs("JMUsbDll.dll not found\n", stderr);
        return 3;
    }
    auto reset = reinterpret_cast<decltype(&JMChipRstEx)>(::GetProcAddress(library, "JMChipRstEx"));
    if (reset == nullptr) {
        return 3;
    }
    char path[jmusb::kPathBytes] = {};
    std::snprintf(path, sizeof path, "\\\\.\\JMBRIDGE\\SIMDRIVE\\%s\\0", argv[1]);
    int result = reset(path);
    std::printf("JMChipRstEx=%d\n", result);
    std::fflush(stdout);
    if (std::strcmp(argv[2], "exit") == 0) {
        ::ExitProcess(result == 1 ? 0 : 1);
    }
    ::FreeLibrary(library);
    // The library's reset thread still runs its code; the process must outlive it unharmed.
    ::Sleep(2500);
    return result == 1 ? 0 : 1;
}
