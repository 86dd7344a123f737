/*
 * Runs a copy of standin.exe under a chosen name. Start clears what an earlier run left, has Place
 * copy the file and set the paths, then launches it and keeps the process handle. Stop works from
 * those same fields, so it also cleans up after a Start that failed halfway.
 */
#include "ServiceStandIn.h"

#include "TestFolders.h"
#include "TestProcesses.h"
#include "client/text/LanguageFile.h"
#include "common/ProgramFolder.h"

#include <windows.h>

bool NamedStandIn::Place() {
    if (place_ == StandInPlace::ProgramFolder) {
        if (!program_folder::SecureProgramFolder().ok()) {
            return false;
        }
        path_ = program_folder::ProgramFolder() + L"\\" + exeName_;
    } else {
        wchar_t temporary[MAX_PATH] = {};
        const DWORD length = ::GetTempPathW(MAX_PATH, temporary);
        const std::wstring root = std::wstring(temporary, length) + L"velquora-client-tests";
        ::CreateDirectoryW(root.c_str(), nullptr);
        // The process id keeps test programs running side by side out of each other's folders.
        folder_ = root + L"\\standin-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + exeName_;
        ::CreateDirectoryW(folder_.c_str(), nullptr);
        path_ = folder_ + L"\\" + exeName_;
    }
    return ::CopyFileW((ExecutableFolder() + L"standin.exe").c_str(), path_.c_str(), FALSE) != FALSE;
}

bool NamedStandIn::Start() {
    if (running()) {
        return true;
    }
    // A process that ended by itself leaves its handle and files behind; they go before Place
    // overwrites the paths.
    Stop();
    if (!Place()) {
        return false;
    }
    std::wstring commandLine = L"\"" + path_ + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!testsupport::CreateProcessPatiently(path_.c_str(), commandLine.data(), false, 0, &startup, &process)) {
        return false;
    }
    ::CloseHandle(process.hThread);
    process_.reset(process.hProcess);
    return true;
}

void NamedStandIn::Stop() {
    // The process must end first, since Windows does not delete the file of a running executable.
    if (process_) {
        ::TerminateProcess(process_.get(), 0);
        ::WaitForSingleObject(process_.get(), testsupport::kProcessGoesMs);
        process_.reset();
    }
    if (!folder_.empty()) {
        testsupport::DeleteFolderTree(folder_);
        folder_.clear();
    } else if (!path_.empty()) {
        // What standin.exe writes beside itself goes with it.
        for (const wchar_t* suffix : {L"", L".starts", L".environment"}) {
            ::DeleteFileW((path_ + suffix).c_str());
        }
    }
    path_.clear();
}

// The zero wait only polls: WAIT_TIMEOUT means the process has not ended, which a held handle
// alone does not show.
bool NamedStandIn::running() const {
    return process_ && ::WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT;
}

NamedStandIn& ServiceStandIn() {
    static NamedStandIn standIn(L"VelquoraSSDServer.exe", StandInPlace::ProgramFolder);
    return standIn;
}

void EnsureServiceStandIn() { (void)ServiceStandIn().Start(); }
