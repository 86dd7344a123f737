// Stands in for the system's partition tool in a test prefix, placed as System32\diskpart.exe; a
// copy under another name is a marker that must never run. Each start appends a record to
// "<its own path>.log" (UTF-16, one "name=value" a line, a record starting with "command="):
// how it was started, what a reader that shares nothing but reading found in its script, its
// environment ("env:NAME=value"), its standard handles and its current folder. It knows nothing
// from its environment, which the client builds anew: "<its own path>.behaviour", when it exists,
// tells it more ("hang=1": never end after the record; "probe=<handle value>": say which file
// that handle, if any, opens in this process).

#include <windows.h>

#include <shellapi.h>

#include <string>

namespace {

std::wstring OwnPath() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::wstring(path, length < MAX_PATH ? length : 0);
}

// The value of "name=" in the behaviour file, empty when absent.
std::wstring Behaviour(const std::wstring& ownPath, const std::wstring& name) {
    HANDLE file = ::CreateFileW((ownPath + L".behaviour").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return {};
    }
    char buffer[512] = {};
    DWORD read = 0;
    (void)::ReadFile(file, buffer, sizeof buffer - 1, &read, nullptr);
    ::CloseHandle(file);
    const std::string text(buffer, read);
    const std::string key = std::string(name.begin(), name.end()) + "=";
    std::size_t at = text.find(key);
    if (at == std::string::npos || (at > 0 && text[at - 1] != '\n')) {
        return {};
    }
    at += key.size();
    const std::size_t end = text.find_first_of("\r\n", at);
    const std::string value = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    return std::wstring(value.begin(), value.end());
}

std::wstring Escaped(const std::string& bytes) {
    std::wstring escaped;
    for (const unsigned char byte : bytes) {
        if (byte == '\r') {
            escaped += L"\\r";
        } else if (byte == '\n') {
            escaped += L"\\n";
        } else {
            escaped += static_cast<wchar_t>(byte);
        }
    }
    return escaped;
}

// "none" without a handle, else its file type, and whether it is a console.
std::wstring HandleKind(DWORD which) {
    HANDLE handle = ::GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        return L"none";
    }
    DWORD mode = 0;
    if (::GetConsoleMode(handle, &mode)) {
        return L"console";
    }
    switch (::GetFileType(handle)) {
        case FILE_TYPE_CHAR:
            return L"char";
        case FILE_TYPE_DISK:
            return L"disk";
        case FILE_TYPE_PIPE:
            return L"pipe";
        default:
            return L"unknown";
    }
}

}  // namespace

int wmain() {
    const std::wstring ownPath = OwnPath();
    if (ownPath.empty()) {
        return 3;
    }
    std::wstring record = L"command=" + std::wstring(::GetCommandLineW()) + L"\r\n";

    // The arguments as a C runtime program reads them.
    int count = 0;
    LPWSTR* arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::wstring script;
    record += L"argc=" + std::to_wstring(count) + L"\r\n";
    for (int i = 0; arguments != nullptr && i < count; ++i) {
        record += L"arg" + std::to_wstring(i) + L"=" + arguments[i] + L"\r\n";
        if (i + 1 < count && ::lstrcmpiW(arguments[i], L"/s") == 0) {
            script = arguments[i + 1];
        }
    }
    ::LocalFree(arguments);
    record += L"script=" + script + L"\r\n";

    // As strict a reader as the real tool may be: reading, shared with readers only.
    std::string content;
    DWORD readError = ERROR_SUCCESS;
    HANDLE reader = ::CreateFileW(script.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (reader == INVALID_HANDLE_VALUE) {
        readError = ::GetLastError();
    } else {
        char buffer[256];
        DWORD read = 0;
        if (::ReadFile(reader, buffer, sizeof buffer, &read, nullptr)) {
            content.assign(buffer, read);
        } else {
            readError = ::GetLastError();
        }
        ::CloseHandle(reader);
    }
    record += L"content=" + Escaped(content) + L"\r\nreadError=" + std::to_wstring(readError) + L"\r\n";

    record += L"stdin=" + HandleKind(STD_INPUT_HANDLE) + L"\r\nstdout=" + HandleKind(STD_OUTPUT_HANDLE) +
              L"\r\nstderr=" + HandleKind(STD_ERROR_HANDLE) + L"\r\n";
    wchar_t current[MAX_PATH] = {};
    const DWORD currentLength = ::GetCurrentDirectoryW(MAX_PATH, current);
    record += L"currentFolder=" + std::wstring(current, currentLength < MAX_PATH ? currentLength : 0) + L"\r\n";

    const std::wstring probe = Behaviour(ownPath, L"probe");
    if (!probe.empty()) {
        HANDLE handle = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(std::stoull(probe)));
        wchar_t target[MAX_PATH] = {};
        const DWORD length = ::GetFinalPathNameByHandleW(handle, target, MAX_PATH, 0);
        record += L"probeTarget=" + std::wstring(target, length < MAX_PATH ? length : 0) + L"\r\n";
    }

    if (LPWCH environment = ::GetEnvironmentStringsW(); environment != nullptr) {
        for (const wchar_t* entry = environment; *entry != L'\0'; entry += ::lstrlenW(entry) + 1) {
            if (entry[0] != L'=') {  // not the per-drive current folders
                record += L"env:" + std::wstring(entry) + L"\r\n";
            }
        }
        ::FreeEnvironmentStringsW(environment);
    }

    HANDLE log = ::CreateFileW((ownPath + L".log").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                               0, nullptr);
    if (log == INVALID_HANDLE_VALUE) {
        return 4;
    }
    DWORD written = 0;
    ::WriteFile(log, record.data(), static_cast<DWORD>(record.size() * sizeof(wchar_t)), &written, nullptr);
    ::CloseHandle(log);

    if (Behaviour(ownPath, L"hang") == L"1") {
        ::Sleep(INFINITE);  // a tool that has hung
    }
    return 0;
}
