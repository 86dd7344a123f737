// Prints what one tick of a drive watcher costs against the emulator: the listing, and for each
// unit the letters, the product texts and the security status. The service makes such a tick
// every second for as long as it runs. Figures only; nothing here passes or fails.
//
// Usage: jmusbdll_benchmark [TICKS]   (under Wine, with JMBRIDGE_STATE_DIR set as for bridgesim)

#include <JMUsbDll.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Entries {
    decltype(&GetUsbIdList) list;
    decltype(&JMGetDiskLetterEx) letters;
    decltype(&AP_GetProductInfo) product;
    decltype(&AP_GetSecurityStatus) status;
};

double Seconds(LARGE_INTEGER from, LARGE_INTEGER to, LARGE_INTEGER frequency) {
    return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

}  // namespace

int main(int argc, char** argv) {
    int ticks = argc > 1 ? std::atoi(argv[1]) : 2000;
    if (ticks <= 0) {
        std::fputs("usage: jmusbdll_benchmark [TICKS]\n", stderr);
        return 2;
    }
    wchar_t self[MAX_PATH] = {};
    DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring folder(self, length);
    folder = folder.substr(0, folder.find_last_of(L'\\'));
    HMODULE library = ::LoadLibraryW((folder + L"\\JMUsbDll.dll").c_str());
    if (library == nullptr) {
        std::fputs("JMUsbDll.dll not found beside the program\n", stderr);
        return 1;
    }
    Entries entries{
        reinterpret_cast<decltype(&GetUsbIdList)>(::GetProcAddress(library, "GetUsbIdList")),
        reinterpret_cast<decltype(&JMGetDiskLetterEx)>(::GetProcAddress(library, "JMGetDiskLetterEx")),
        reinterpret_cast<decltype(&AP_GetProductInfo)>(::GetProcAddress(library, "AP_GetProductInfo")),
        reinterpret_cast<decltype(&AP_GetSecurityStatus)>(::GetProcAddress(library, "AP_GetSecurityStatus"))};
    if (!entries.list || !entries.letters || !entries.product || !entries.status) {
        std::fputs("an entry is missing\n", stderr);
        return 1;
    }
    static char paths[jmusb::kPathTableEntries][jmusb::kPathBytes];
    LARGE_INTEGER frequency{}, start{}, end{};
    ::QueryPerformanceFrequency(&frequency);
    long long calls = 0;
    int units = 0;
    ::QueryPerformanceCounter(&start);
    for (int tick = 0; tick < ticks; ++tick) {
        units = entries.list(paths, jmusb::kPathTableEntries);
        ++calls;
        for (int unit = 0; unit < units; ++unit) {
            char letters[jmusb::kLettersBytes] = {};
            char product[64] = {}, serial[64] = {}, vendor[64] = {}, revision[42] = {};
            unsigned char reply[jmusb::kStatusReplyBytes] = {};
            (void)entries.letters(paths[unit], letters);
            (void)entries.product(paths[unit], product, serial, vendor, revision);
            (void)entries.status(paths[unit], jmusb::kSecurityStatusClass, reply);
            calls += 3;
        }
    }
    ::QueryPerformanceCounter(&end);
    double seconds = Seconds(start, end, frequency);
    std::printf("%d ticks over %d unit(s): %lld entry calls in %.3f s\n", ticks, units, calls, seconds);
    std::printf("per tick: %.1f us; per entry call: %.2f us\n", seconds * 1e6 / ticks, seconds * 1e6 / calls);
    ::FreeLibrary(library);
    return 0;
}
