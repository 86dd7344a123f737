// Test entry point. Under Wine without a window manager, destroying a managed window waits two
// seconds for a window manager that never answers; the test program's windows are therefore
// unmanaged. That is a Wine per-program setting read when the process starts: the first run in
// a new prefix sets it and runs the tests in a fresh copy of itself.

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

// True when the setting was just made and this process must hand over to a new one.
bool MakeWindowsUnmanagedUnderWine() {
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr || ::GetProcAddress(ntdll, "wine_get_version") == nullptr) {
        return false;  // not Wine: nothing to do
    }
    wchar_t path[MAX_PATH] = {};
    DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return false;
    }
    const wchar_t* name = path;
    for (const wchar_t* p = path; *p != L'\0'; ++p) {
        if (*p == L'\\' || *p == L'/') name = p + 1;
    }
    std::wstring key = std::wstring(L"Software\\Wine\\AppDefaults\\") + name + L"\\X11 Driver";
    wchar_t current[8] = {};
    DWORD size = sizeof(current);
    if (::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), L"Managed", RRF_RT_REG_SZ, nullptr, current, &size) ==
            ERROR_SUCCESS &&
        current[0] == L'N') {
        return false;  // already in effect for this process
    }
    HKEY handle = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr) !=
        ERROR_SUCCESS) {
        return false;
    }
    const wchar_t value[] = L"N";
    LONG result = ::RegSetValueExW(handle, L"Managed", 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof(value));
    ::RegCloseKey(handle);
    return result == ERROR_SUCCESS;
}

// Runs this program again with the same command line and returns its exit code (-1: not run).
int RunAgain() {
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    for (HANDLE std : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
        if (std != nullptr && std != INVALID_HANDLE_VALUE) {
            ::SetHandleInformation(std, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
        }
    }
    std::wstring commandLine = ::GetCommandLineW();
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        return -1;
    }
    ::CloseHandle(process.hThread);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

}  // namespace

int main(int argc, char** argv) {
    if (MakeWindowsUnmanagedUnderWine()) {
        int code = RunAgain();
        if (code >= 0) {
            return code;
        }
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
