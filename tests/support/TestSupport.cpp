#include "TestSupport.h"

#include "TestFolders.h"
#include "TestProcesses.h"
#include "TestText.h"

#include <sddl.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace testsupport {

// Empties the calling thread's queue without waiting for more. WM_QUIT is noted rather than
// dispatched and the messages behind it are still handled, so the caller decides whether to post
// it again.
bool PumpMessages() {
    bool quit = false;
    MSG message{};
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            quit = true;
            continue;
        }
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return quit;
}

std::string ProgramFolder() { return Narrow(ProgramFolderWithSlash()); }

// A Windows path cannot hold a quote, so nothing inside it needs escaping.
std::string QuotedPath(const std::string& path) {
    std::string quoted(1, '"');
    quoted.append(path);
    quoted.push_back('"');
    return quoted;
}

std::string InstalledServerPath() { return std::string(kInstalledFolder) + "\\VelquoraSSDServer.exe"; }

bool PlaceServerInProgramFolder() {
    // A service program that has just reported stopped may still hold its file for a moment.
    if (!WaitFor([] { return CountProcessesNamed("VelquoraSSDServer.exe") == 0; }, kProcessGoesMs)) {
        return false;
    }
    if (!CreateFolders(kInstalledFolder) ||
        !::CopyFileA((ProgramFolder() + "VelquoraSSDServer.exe").c_str(), InstalledServerPath().c_str(), FALSE)) {
        return false;
    }
    const std::string library = ProgramFolder() + "JMUsbDll.dll";
    return !EntryExists(Wide(library)) ||
           ::CopyFileA(library.c_str(), (std::string(kInstalledFolder) + "\\JMUsbDll.dll").c_str(), FALSE) != FALSE;
}

// A child still running is ended along with its owner.
ChildProcess::~ChildProcess() {
    if (Running()) {
        Terminate();
    }
}

bool ChildProcess::Start(const std::string& commandLine) {
    // CreateProcessW may change the command line in place, so it gets a writable copy.
    std::wstring line = Wide(commandLine);
    line.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessPatiently(nullptr, line.data(), false, 0, &startup, &info)) {
        std::fprintf(stderr, "could not start %s\n", commandLine.c_str());
        return false;
    }
    process_.reset(info.hProcess);
    // Held only to be closed at the end of the scope; the process handle is enough for waiting and
    // ending.
    base::UniqueHandle thread(info.hThread);
    processId_ = info.dwProcessId;
    return true;
}

// False when nothing was started as well as when the time ran out, and `exitCode` is then left as
// it was. A null `exitCode` means the caller does not want the code.
bool ChildProcess::WaitForExit(DWORD timeoutMs, DWORD* exitCode) {
    if (!process_ || ::WaitForSingleObject(process_.get(), timeoutMs) != WAIT_OBJECT_0) {
        return false;
    }
    if (exitCode != nullptr) {
        ::GetExitCodeProcess(process_.get(), exitCode);
    }
    return true;
}

// A wait of 0 ms only asks for the state: a process handle is signalled once the process has
// ended, so a timeout means it still runs.
bool ChildProcess::Running() const { return process_ && ::WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT; }

void ChildProcess::Terminate() {
    if (process_) {
        ::TerminateProcess(process_.get(), 1);
        ::WaitForSingleObject(process_.get(), kProcessGoesMs);
    }
}

// Returns the program's exit code, or ~0u when the pipe or the start failed or the wait timed out.
// With `output`, standard output and standard error share one pipe, and what arrives is appended
// to the text already there.
DWORD RunToEnd(const std::string& commandLine, DWORD timeoutMs, std::string* output) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    base::UniqueHandle readEnd;
    base::UniqueHandle writeEnd;
    if (output != nullptr) {
        if (!::CreatePipe(readEnd.put(), writeEnd.put(), &inherit, 0)) {
            return ~0u;
        }
        ::SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0);
    }
    std::wstring line = Wide(commandLine);
    line.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (output != nullptr) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = writeEnd.get();
        startup.hStdError = writeEnd.get();
        startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    }
    PROCESS_INFORMATION info{};
    // Handles are inherited only when there is a pipe end to hand over.
    if (!CreateProcessPatiently(nullptr, line.data(), output != nullptr, CREATE_NO_WINDOW, &startup, &info)) {
        return ~0u;
    }
    base::UniqueHandle process(info.hProcess);
    base::UniqueHandle thread(info.hThread);
    // This process's copy of the write end has to go before the reading starts: while it is open
    // the pipe has no end, and the loop below would wait for ever.
    writeEnd.reset();
    if (output != nullptr) {
        char chunk[4096];
        DWORD got = 0;
        // Reading comes before the wait for the end, because a program that fills the pipe stops
        // until somebody empties it.
        while (::ReadFile(readEnd.get(), chunk, sizeof chunk, &got, nullptr) && got > 0) {
            output->append(chunk, got);
        }
    }
    if (::WaitForSingleObject(process.get(), timeoutMs) != WAIT_OBJECT_0) {
        ::TerminateProcess(process.get(), 1);
        return ~0u;
    }
    DWORD code = 0;
    ::GetExitCodeProcess(process.get(), &code);
    return code;
}

namespace {

// Collects what InspectChild finds: each call sees a single child window, so the findings add up
// here over one enumeration.
struct ChildSearch {
    std::string text;
    std::wstring wideText;
    bool hasOk = false;
    bool hasYes = false;
    bool hasNo = false;
    bool hasCancel = false;
    bool hasIcon = false;
};

BOOL CALLBACK InspectChild(HWND child, LPARAM parameter) {
    auto* search = reinterpret_cast<ChildSearch*>(parameter);
    char className[64] = {};
    ::GetClassNameA(child, className, sizeof className);
    char text[2048] = {};
    ::GetWindowTextA(child, text, sizeof text);
    // The first static control with a text supplies the message; later ones do not replace it.
    if (_stricmp(className, "Static") == 0 && text[0] != '\0' && search->text.empty()) {
        search->text = text;
        // The text is read a second time as UTF-16, since the narrow form cannot hold characters
        // outside the code page.
        wchar_t wideText[2048] = {};
        ::GetWindowTextW(child, wideText, 2048);
        search->wideText = wideText;
    }
    // The box's icon is a static picture control; a box without an icon style leaves it empty.
    if (_stricmp(className, "Static") == 0 && ::IsWindowVisible(child) &&
        (::GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON &&
        ::SendMessageA(child, STM_GETICON, 0, 0) != 0) {
        search->hasIcon = true;
    }
    // Buttons are told apart by control id and not by label, so the language of Windows makes no
    // difference.
    if (_stricmp(className, "Button") == 0 && ::IsWindowVisible(child)) {
        switch (::GetDlgCtrlID(child)) {
        case IDOK: search->hasOk = true; break;
        case IDYES: search->hasYes = true; break;
        case IDNO: search->hasNo = true; break;
        case IDCANCEL: search->hasCancel = true; break;
        default: break;
        }
    }
    // TRUE keeps the enumeration going, so that buttons and icon are found in whatever order the
    // children come.
    return TRUE;
}

// Turns a window into a view of its caption, text, buttons and icon. Without a window the view
// stays as constructed, which is how the finders report that there was no box.
MessageBoxView Describe(HWND window) {
    MessageBoxView view;
    if (window == nullptr) {
        return view;
    }
    view.window = window;
    char caption[512] = {};
    ::GetWindowTextA(window, caption, sizeof caption);
    view.caption = caption;
    wchar_t wideCaption[512] = {};
    ::GetWindowTextW(window, wideCaption, 512);
    view.wideCaption = wideCaption;
    ChildSearch search;
    ::EnumChildWindows(window, &InspectChild, reinterpret_cast<LPARAM>(&search));
    view.text = search.text;
    view.wideText = search.wideText;
    view.hasOk = search.hasOk;
    view.hasYes = search.hasYes;
    view.hasNo = search.hasNo;
    view.hasCancel = search.hasCancel;
    view.hasIcon = search.hasIcon;
    return view;
}

struct TopSearch {
    HWND found = nullptr;
};

BOOL CALLBACK FindAnyBox(HWND window, LPARAM parameter) {
    char className[64] = {};
    ::GetClassNameA(window, className, sizeof className);
    // #32770 is the window class of system dialogs, message boxes among them. FALSE ends the
    // enumeration at the first visible one.
    if (std::strcmp(className, "#32770") == 0 && ::IsWindowVisible(window)) {
        reinterpret_cast<TopSearch*>(parameter)->found = window;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

// A hidden window with the right caption counts as no box.
MessageBoxView FindMessageBox(const char* caption) {
    HWND window = ::FindWindowA("#32770", caption);
    if (window != nullptr && !::IsWindowVisible(window)) {
        window = nullptr;
    }
    return Describe(window);
}

MessageBoxView FindAnyMessageBox() {
    TopSearch search;
    ::EnumWindows(&FindAnyBox, reinterpret_cast<LPARAM>(&search));
    return Describe(search.found);
}

MessageBoxView WaitForMessageBox(const char* caption, DWORD timeoutMs) {
    MessageBoxView view;
    WaitFor([&] {
        view = FindMessageBox(caption);
        // A box can be found before its text is in place, so both are waited for. When the time
        // runs out, the view from the last look is returned.
        return view.window != nullptr && !view.text.empty();
    }, timeoutMs);
    return view;
}

void PressButton(const MessageBoxView& box, int buttonId) {
    HWND button = ::GetDlgItem(box.window, buttonId);
    ::PostMessageA(box.window, WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED), reinterpret_cast<LPARAM>(button));
    WaitFor([&] { return !::IsWindow(box.window) || !::IsWindowVisible(box.window); }, kWindowFollowsMs);
}

ServiceQuery QueryService(const char* name) {
    ServiceQuery query;
    base::UniqueServiceHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager) {
        return query;
    }
    base::UniqueServiceHandle service(::OpenServiceA(manager.get(), name, SERVICE_QUERY_STATUS));
    if (!service) {
        return query;
    }
    // Set as soon as the service could be opened, whatever the status query then gives.
    query.exists = true;
    ::QueryServiceStatus(service.get(), &query.status);
    return query;
}

// A service that does not exist is in no state, so waiting for SERVICE_STOPPED does not succeed on
// a removed one.
bool WaitForServiceState(const char* name, DWORD state, DWORD timeoutMs) {
    return WaitFor([&] {
        ServiceQuery query = QueryService(name);
        return query.exists && query.status.dwCurrentState == state;
    }, timeoutMs);
}

// Stops the service if it runs, marks it for deletion and waits until it can no longer be opened.
// A service that was not there to begin with counts as removed.
bool RemoveService(const char* name, DWORD timeoutMs) {
    {
        // The handles live in a block of their own: Windows drops a service marked for deletion
        // only when the last handle to it is closed, so the final wait has to come after the
        // block.
        base::UniqueServiceHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
        if (!manager) {
            return false;
        }
        base::UniqueServiceHandle service(::OpenServiceA(manager.get(), name, SERVICE_ALL_ACCESS));
        if (!service) {
            const DWORD error = ::GetLastError();
            if (error != ERROR_SERVICE_DOES_NOT_EXIST) {
                std::printf("cannot open service %s to remove it: error %lu\n", name, error);
            }
            return error == ERROR_SERVICE_DOES_NOT_EXIST;
        }
        SERVICE_STATUS status{};
        if (::QueryServiceStatus(service.get(), &status) && status.dwCurrentState != SERVICE_STOPPED) {
            // A service that accepts no stop (start pending) is left to its owner's end.
            if (::ControlService(service.get(), SERVICE_CONTROL_STOP, &status)) {
                WaitFor([&] {
                    return ::QueryServiceStatus(service.get(), &status) && status.dwCurrentState == SERVICE_STOPPED;
                }, timeoutMs);
            }
        }
        // A refusal is only printed, as the service may already be marked for deletion; the wait
        // below decides the result.
        if (!::DeleteService(service.get())) {
            std::printf("cannot delete service %s: error %lu, state %lu\n", name, ::GetLastError(),
                        status.dwCurrentState);
        }
    }
    // This wait has the full limit again, so stopping and vanishing together can take about twice
    // `timeoutMs`.
    const bool gone = WaitFor([&] { return !QueryService(name).exists; }, timeoutMs);
    if (!gone) {
        std::printf("service %s still there in state %lu\n", name, QueryService(name).status.dwCurrentState);
    }
    return gone;
}

// Registers a service that starts only on demand, in a process of its own. No account is named, so
// it runs as LocalSystem; without a display name, `name` serves as both.
bool CreateTestService(const char* name, const std::string& binaryPath, const char* displayName) {
    base::UniqueServiceHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!manager) {
        return false;
    }
    base::UniqueServiceHandle service(::CreateServiceA(
        manager.get(), name, displayName != nullptr ? displayName : name, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
        SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, binaryPath.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
    return static_cast<bool>(service);
}

// Changes the path alone: SERVICE_NO_CHANGE and the null arguments leave the other settings as
// they are.
bool SetServiceBinaryPath(const char* name, const std::string& binaryPath) {
    base::UniqueServiceHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    // The manager needs no check of its own, because opening a service through a null manager
    // fails and `service` stays empty.
    base::UniqueServiceHandle service(::OpenServiceA(manager.get(), name, SERVICE_CHANGE_CONFIG));
    return service && ::ChangeServiceConfigA(service.get(), SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE,
                                             binaryPath.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                             nullptr) != FALSE;
}

std::string ServiceBinaryPath(const char* name) {
    base::UniqueServiceHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    base::UniqueServiceHandle service(::OpenServiceA(manager.get(), name, SERVICE_QUERY_CONFIG));
    if (!service) {
        return {};
    }
    // The call puts the structure and the strings it points to into this one buffer. ULONG_PTR
    // elements give it the alignment the structure's pointers need; at 8 bytes each, 8192 bytes
    // are 1024 elements.
    std::vector<ULONG_PTR> buffer(8192 / sizeof(ULONG_PTR));
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data());
    DWORD needed = 0;
    if (!::QueryServiceConfigA(service.get(), config, static_cast<DWORD>(buffer.size() * sizeof(ULONG_PTR)), &needed) ||
        config->lpBinaryPathName == nullptr) {
        return {};
    }
    return config->lpBinaryPathName;
}

// Returns 0 when the service cannot be queried, and also when it is stopped, since it then has no
// process.
DWORD ServiceProcessId(const char* name) {
    base::UniqueServiceHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    base::UniqueServiceHandle service(::OpenServiceA(manager.get(), name, SERVICE_QUERY_STATUS));
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    if (!service || !::QueryServiceStatusEx(service.get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                                            sizeof status, &needed)) {
        return 0;
    }
    return status.dwProcessId;
}

std::string ProcessImagePath(DWORD processId) {
    base::UniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    char path[MAX_PATH] = {};
    // Goes in as the size of the buffer and comes back as the length of the path without its
    // terminator.
    DWORD length = MAX_PATH;
    if (!process || !::QueryFullProcessImageNameA(process.get(), 0, path, &length)) {
        return {};
    }
    return std::string(path, length);
}

// Binary mode keeps CR LF as it stands in the file. A file that cannot be opened gives an empty
// text.
std::string ReadTextFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

bool CreateFolders(const std::string& folder) {
    // Starting at 3 skips the backslash of the drive's root. `C:\a\b` first creates `C:\a`; then
    // no backslash is left, substr takes the whole path, and the loop ends after creating
    // `C:\a\b`.
    for (std::size_t position = folder.find('\\', 3); ; position = folder.find('\\', position + 1)) {
        std::string part = folder.substr(0, position);
        ::CreateDirectoryA(part.c_str(), nullptr);
        if (position == std::string::npos) {
            break;
        }
    }
    // CreateDirectoryA also fails for a folder that exists, so the steps are not checked and the
    // end result is.
    return EntryExists(Wide(folder));
}

void RemoveTree(const std::string& folder) { DeleteFolderTree(Wide(folder)); }

// Counts line ends, so "a\nb" gives 1, and a missing file gives 0.
int CountLines(const std::string& path) {
    std::string text = ReadTextFile(path);
    int lines = 0;
    for (char c : text) {
        lines += c == '\n' ? 1 : 0;
    }
    return lines;
}

namespace {

// Calls `action` with the id of each process whose file name equals `exeName`, letter case
// included, and returns how many matched. The count says nothing about whether `action` succeeded;
// without a snapshot it is 0.
template <typename Action>
int ForEachProcessNamed(const char* exeName, Action action) {
    base::UniqueFileHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) {
        return 0;
    }
    int count = 0;
    PROCESSENTRY32 entry{};
    // Process32First fails unless the size is filled in beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32First(snapshot.get(), &entry); more; more = ::Process32Next(snapshot.get(), &entry)) {
        if (std::strcmp(entry.szExeFile, exeName) == 0) {
            action(entry.th32ProcessID);
            ++count;
        }
    }
    return count;
}

}  // namespace

int TerminateProcessesNamed(const char* exeName) {
    return ForEachProcessNamed(exeName, [](DWORD id) {
        base::UniqueHandle process(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id));
        if (process) {
            ::TerminateProcess(process.get(), 1);
            ::WaitForSingleObject(process.get(), kProcessGoesMs);
        }
    });
}

int CountProcessesNamed(const char* exeName) {
    return ForEachProcessNamed(exeName, [](DWORD) {});
}

std::wstring OwnAccountSid() {
    base::UniqueHandle token;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put())) {
        return {};
    }
    // Holds a TOKEN_USER and, behind it, the SID it points to. A SID takes at most 68 bytes, so
    // 256 are enough; the alignment is for the pointer in the structure.
    alignas(8) unsigned char buffer[256] = {};
    DWORD needed = 0;
    if (!::GetTokenInformation(token.get(), TokenUser, buffer, sizeof buffer, &needed)) {
        return {};
    }
    wchar_t* text = nullptr;
    if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text)) {
        return {};
    }
    // Copied first, because the converted text belongs to the caller and is freed next.
    std::wstring sid = text;
    ::LocalFree(text);
    return sid;
}

bool OwnTokenIsElevated() {
    base::UniqueHandle token;
    TOKEN_ELEVATION elevation{};
    DWORD returned = 0;
    return ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put()) &&
           ::GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &returned) &&
           elevation.TokenIsElevated != 0;
}

}  // namespace testsupport
