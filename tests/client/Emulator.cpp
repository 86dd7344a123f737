#include "Emulator.h"

#include "TestProcesses.h"

#include "base/Win32Handles.h"
#include "client/text/LanguageFile.h"

#include <windows.h>

int RunProgram(const std::wstring& program, const std::wstring& arguments, unsigned long timeoutMs) {
    std::wstring path = ExecutableFolder() + program;
    std::wstring commandLine = L"\"" + path + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!testsupport::CreateProcessPatiently(path.c_str(), commandLine.data(), false, 0, &startup, &process)) {
        return -1;
    }
    base::UniqueHandle processHandle(process.hProcess);
    base::UniqueHandle threadHandle(process.hThread);
    if (::WaitForSingleObject(processHandle.get(), timeoutMs) != WAIT_OBJECT_0) {
        ::TerminateProcess(processHandle.get(), 1);
        return -1;
    }
    DWORD code = 0;
    return ::GetExitCodeProcess(processHandle.get(), &code) ? static_cast<int>(code) : -1;
}

EmulatorDrives::EmulatorDrives(const std::wstring& name) {
    wchar_t temporary[MAX_PATH] = {};
    DWORD length = ::GetTempPathW(MAX_PATH, temporary);
    std::wstring root = std::wstring(temporary, length) + L"velquora-client-tests";
    ::CreateDirectoryW(root.c_str(), nullptr);
    folder_ = root + L"\\" + name + L"-" + std::to_wstring(::GetCurrentProcessId());
    testsupport::DeleteFolderTree(folder_);
    ::CreateDirectoryW(folder_.c_str(), nullptr);

    wchar_t previous[MAX_PATH] = {};
    DWORD previousLength = ::GetEnvironmentVariableW(L"JMBRIDGE_STATE_DIR", previous, MAX_PATH);
    if (previousLength > 0 && previousLength < MAX_PATH) {
        previous_.assign(previous, previousLength);
    }
    ::SetEnvironmentVariableW(L"JMBRIDGE_STATE_DIR", folder_.c_str());
}

EmulatorDrives::~EmulatorDrives() {
    ::SetEnvironmentVariableW(L"JMBRIDGE_STATE_DIR", previous_.empty() ? nullptr : previous_.c_str());
    testsupport::DeleteFolderTree(folder_);
}

int EmulatorDrives::Run(const std::wstring& arguments) const {
    return RunProgram(L"bridgesim.exe", arguments, 60000);
}

bool EmulatorDrives::AddAndPlug(const std::wstring& serial, const std::wstring& options) const {
    return Run(L"add " + serial + L" " + options) == 0 && Run(L"plug " + serial) == 0;
}
