// A stand-in program for the tests. Copied under the names of the client and the servers, it
// appends its process id, account SID, session and the ProgramData it sees to "<own path>.starts",
// writes its current folder and its whole environment to "<own path>.environment" (one line
// each, the folder first as "cd=<folder>") and stays alive until it is ended.
// With "--service MODE" it is a stand-in service that stays in the state MODE names ("pending":
// start pending, accepting nothing; "paused": paused, accepting stop; "probe": running, accepting
// stop, after writing the ProgramData folder a service sees to "<own path>.env").

#include <windows.h>
#include <sddl.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

SERVICE_STATUS_HANDLE statusHandle = nullptr;
HANDLE stopEvent = nullptr;
bool pausedMode = false;
bool probeMode = false;

// The ProgramData folder as this process's environment gives it.
void WriteEnvironmentProbe() {
    char path[MAX_PATH + 16] = {};
    DWORD length = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::strcpy(path + length, ".env");
    char programData[MAX_PATH] = {};
    DWORD size = ::GetEnvironmentVariableA("ProgramData", programData, MAX_PATH);
    HANDLE file = ::CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        ::WriteFile(file, programData, size < MAX_PATH ? size : 0, &written, nullptr);
        ::CloseHandle(file);
    }
}

void Report(DWORD state, DWORD accepted, DWORD waitHint) {
    SERVICE_STATUS status{};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    status.dwControlsAccepted = accepted;
    status.dwCheckPoint = state == SERVICE_START_PENDING ? 1 : 0;
    status.dwWaitHint = waitHint;
    ::SetServiceStatus(statusHandle, &status);
}

void WINAPI Handler(DWORD control) {
    if (control == SERVICE_CONTROL_STOP) {
        Report(SERVICE_STOP_PENDING, 0, 3000);
        ::SetEvent(stopEvent);
    }
}

void WINAPI StandInServiceMain(DWORD, LPSTR*) {
    statusHandle = ::RegisterServiceCtrlHandlerA("", &Handler);
    stopEvent = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (probeMode) {
        WriteEnvironmentProbe();
        Report(SERVICE_RUNNING, SERVICE_ACCEPT_STOP, 0);
    } else if (pausedMode) {
        // The SCM takes a start only from a service that reports start pending or running first.
        Report(SERVICE_RUNNING, SERVICE_ACCEPT_STOP, 0);
        ::Sleep(500);
        Report(SERVICE_PAUSED, SERVICE_ACCEPT_STOP, 0);
    } else {
        Report(SERVICE_START_PENDING, 0, 120000);
    }
    ::WaitForSingleObject(stopEvent, 600000);
    Report(SERVICE_STOPPED, 0, 0);
}

// The account the program runs under, as a SID text ("?" when unknown).
void TokenUserSid(char* text, std::size_t size) {
    std::snprintf(text, size, "?");
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return;
    }
    alignas(8) unsigned char buffer[256] = {};
    DWORD needed = 0;
    if (::GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &needed)) {
        char* sid = nullptr;
        if (::ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid)) {
            std::snprintf(text, size, "%s", sid);
            ::LocalFree(sid);
        }
    }
    ::CloseHandle(token);
}

void RecordStart() {
    char path[MAX_PATH + 16] = {};
    DWORD length = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::strcpy(path + length, ".starts");
    HANDLE file = ::CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        char programData[MAX_PATH] = {};
        ::GetEnvironmentVariableA("ProgramData", programData, MAX_PATH);
        char sid[200] = {};
        TokenUserSid(sid, sizeof sid);
        DWORD session = 0;
        ::ProcessIdToSessionId(::GetCurrentProcessId(), &session);
        char line[MAX_PATH + 300];
        int size = std::snprintf(line, sizeof line, "%lu %s %lu ProgramData=%s\n", ::GetCurrentProcessId(), sid,
                                 session, programData);
        DWORD written = 0;
        ::WriteFile(file, line, static_cast<DWORD>(size), &written, nullptr);
        ::CloseHandle(file);
    }
}

void RecordEnvironment() {
    wchar_t path[MAX_PATH + 16] = {};
    DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wcscpy(path + length, L".environment");
    std::wstring text = L"cd=";
    wchar_t folder[MAX_PATH] = {};
    text += ::GetCurrentDirectoryW(MAX_PATH, folder) > 0 ? folder : L"";
    text += L"\n";
    wchar_t* block = ::GetEnvironmentStringsW();
    if (block != nullptr) {
        for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
            text += entry;
            text += L"\n";
        }
        ::FreeEnvironmentStringsW(block);
    }
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                            nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), utf8.data(), bytes, nullptr,
                          nullptr);
    HANDLE file = ::CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        ::WriteFile(file, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
        ::CloseHandle(file);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--service") == 0) {
        pausedMode = argc > 2 && std::strcmp(argv[2], "paused") == 0;
        probeMode = argc > 2 && std::strcmp(argv[2], "probe") == 0;
        char name[] = "";
        SERVICE_TABLE_ENTRYA table[] = {{name, &StandInServiceMain}, {nullptr, nullptr}};
        return ::StartServiceCtrlDispatcherA(table) ? 0 : 2;
    }
    RecordEnvironment();
    RecordStart();
    ::Sleep(600000);  // ended by the test long before
    return 0;
}
