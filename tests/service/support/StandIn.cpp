// A stand-in program for the tests. Copied under the names of the client and the servers, it
// appends its process id and the ProgramData it sees to "<own path>.starts" and stays alive until it is ended.
// With "--service MODE" it is a stand-in service that stays in the state MODE names ("pending":
// start pending, accepting nothing; "paused": paused, accepting stop).

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

SERVICE_STATUS_HANDLE statusHandle = nullptr;
HANDLE stopEvent = nullptr;
bool pausedMode = false;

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
    if (pausedMode) {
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

void RecordStart() {
    char path[MAX_PATH + 16] = {};
    DWORD length = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::strcpy(path + length, ".starts");
    HANDLE file = ::CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        char programData[MAX_PATH] = {};
        ::GetEnvironmentVariableA("ProgramData", programData, MAX_PATH);
        char line[MAX_PATH + 64];
        int size = std::snprintf(line, sizeof line, "%lu ProgramData=%s\n", ::GetCurrentProcessId(), programData);
        DWORD written = 0;
        ::WriteFile(file, line, static_cast<DWORD>(size), &written, nullptr);
        ::CloseHandle(file);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--service") == 0) {
        pausedMode = argc > 2 && std::strcmp(argv[2], "paused") == 0;
        char name[] = "";
        SERVICE_TABLE_ENTRYA table[] = {{name, &StandInServiceMain}, {nullptr, nullptr}};
        return ::StartServiceCtrlDispatcherA(table) ? 0 : 2;
    }
    RecordStart();
    ::Sleep(600000);  // ended by the test long before
    return 0;
}
