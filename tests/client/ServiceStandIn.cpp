#include "ServiceStandIn.h"

#include "TestFolders.h"
#include "TestProcesses.h"
#include "client/text/LanguageFile.h"

#include <windows.h>

bool NamedStandIn::Start() {
    if (running()) {
        return true;
    }
    wchar_t temporary[MAX_PATH] = {};
    const DWORD length = ::GetTempPathW(MAX_PATH, temporary);
    const std::wstring root = std::wstring(temporary, length) + L"velquora-client-tests";
    ::CreateDirectoryW(root.c_str(), nullptr);
    folder_ = root + L"\\standin-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + exeName_;
    ::CreateDirectoryW(folder_.c_str(), nullptr);
    const std::wstring path = folder_ + L"\\" + exeName_;
    if (!::CopyFileW((ExecutableFolder() + L"standin.exe").c_str(), path.c_str(), FALSE)) {
        return false;
    }
    std::wstring commandLine = L"\"" + path + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!testsupport::CreateProcessPatiently(path.c_str(), commandLine.data(), false, 0, &startup, &process)) {
        return false;
    }
    ::CloseHandle(process.hThread);
    process_.reset(process.hProcess);
    return true;
}

void NamedStandIn::Stop() {
    if (process_) {
        ::TerminateProcess(process_.get(), 0);
        ::WaitForSingleObject(process_.get(), testsupport::kProcessGoesMs);
        process_.reset();
    }
    if (!folder_.empty()) {
        testsupport::DeleteFolderTree(folder_);
        folder_.clear();
    }
}

bool NamedStandIn::running() const {
    return process_ && ::WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT;
}

NamedStandIn& ServiceStandIn() {
    static NamedStandIn standIn(L"VelquoraSSDServer.exe");
    return standIn;
}

void EnsureServiceStandIn() { (void)ServiceStandIn().Start(); }
