// Stands in for the system's partition tool in a test prefix: records how it was started and
// what its script said, and whether anybody else could still write the script meanwhile.
// The record goes to the file named by VELQUORA_DISKPART_LOG (UTF-16, one "name=value" a line).

#include <windows.h>

#include <string>

namespace {

std::wstring ScriptPathFrom(const std::wstring& commandLine) {
    // "... /s "PATH"" or "... /s PATH"
    std::size_t option = commandLine.find(L"/s ");
    if (option == std::wstring::npos) {
        return {};
    }
    std::wstring rest = commandLine.substr(option + 3);
    if (!rest.empty() && rest.front() == L'"') {
        std::size_t end = rest.find(L'"', 1);
        return rest.substr(1, end == std::wstring::npos ? std::wstring::npos : end - 1);
    }
    std::size_t end = rest.find(L' ');
    return rest.substr(0, end);
}

}  // namespace

int wmain() {
    wchar_t logPath[MAX_PATH] = {};
    if (::GetEnvironmentVariableW(L"VELQUORA_DISKPART_LOG", logPath, MAX_PATH) == 0) {
        return 3;
    }
    const std::wstring commandLine = ::GetCommandLineW();
    const std::wstring script = ScriptPathFrom(commandLine);

    std::string content;
    HANDLE reader = ::CreateFileW(script.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    if (reader != INVALID_HANDLE_VALUE) {
        char buffer[256];
        DWORD read = 0;
        if (::ReadFile(reader, buffer, sizeof buffer, &read, nullptr)) {
            content.assign(buffer, read);
        }
        ::CloseHandle(reader);
    }
    HANDLE writer = ::CreateFileW(script.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    const bool writable = writer != INVALID_HANDLE_VALUE;
    const DWORD writeError = writable ? 0 : ::GetLastError();
    if (writable) {
        ::CloseHandle(writer);
    }

    std::wstring escaped;
    for (unsigned char byte : content) {
        if (byte == '\r') escaped += L"\\r";
        else if (byte == '\n') escaped += L"\\n";
        else escaped += static_cast<wchar_t>(byte);
    }
    std::wstring record = L"command=" + commandLine + L"\r\nscript=" + script + L"\r\ncontent=" + escaped +
                          L"\r\nwritable=" + (writable ? L"1" : L"0") + L"\r\nwriteError=" +
                          std::to_wstring(writeError) + L"\r\n";
    HANDLE log = ::CreateFileW(logPath, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (log == INVALID_HANDLE_VALUE) {
        return 4;
    }
    DWORD written = 0;
    ::WriteFile(log, record.data(), static_cast<DWORD>(record.size() * sizeof(wchar_t)), &written, nullptr);
    ::CloseHandle(log);
    return 0;
}
