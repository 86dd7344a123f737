#pragma once
// A process that the window's service check takes for the background service, so that it asks
// nothing: the test folder's standin.exe run as the program folder's VelquoraSSDServer.exe (only
// that file counts, common/ProgramInstance.h). The test program's own is started once and ended
// at exit. Tests of the check itself stop it and start it again, or start a program of the
// service's name, or of another name, from a folder of its own.

#include "base/Win32Handles.h"

#include <string>

// Where a stand-in runs from.
enum class StandInPlace {
    OwnFolder,      // a folder of its own in the temporary folder
    ProgramFolder,  // the program folder, made ours when it is not
};

class NamedStandIn {
public:
    NamedStandIn(std::wstring exeName, StandInPlace place) : exeName_(std::move(exeName)), place_(place) {}
    ~NamedStandIn() { Stop(); }
    NamedStandIn(const NamedStandIn&) = delete;
    NamedStandIn& operator=(const NamedStandIn&) = delete;

    // Copies the test folder's standin.exe under the name into its place and starts it.
    bool Start();
    // Ends the process (if this object started it), waits for it and removes what it placed.
    void Stop();
    [[nodiscard]] bool running() const;
    // The file it runs from; empty while it has none.
    [[nodiscard]] const std::wstring& path() const noexcept { return path_; }

private:
    [[nodiscard]] bool Place();

    std::wstring exeName_;
    StandInPlace place_;
    std::wstring folder_;  // its own folder, removed with it (OwnFolder only)
    std::wstring path_;
    base::UniqueHandle process_;
};

// The process-wide "VelquoraSSDServer.exe" of the program folder; started by the first window a
// test opens.
NamedStandIn& ServiceStandIn();
void EnsureServiceStandIn();
