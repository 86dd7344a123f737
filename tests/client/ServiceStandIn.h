#pragma once
// A process named like the background service, so that the window's service check finds the
// service running and asks nothing: the test program's own, started once and ended at exit.
// Tests of the check itself stop it and start it again, or start one under another name.

#include "base/Win32Handles.h"

#include <string>

class NamedStandIn {
public:
    explicit NamedStandIn(std::wstring exeName) : exeName_(std::move(exeName)) {}
    ~NamedStandIn() { Stop(); }
    NamedStandIn(const NamedStandIn&) = delete;
    NamedStandIn& operator=(const NamedStandIn&) = delete;

    // Copies the test folder's standin.exe under the name into a folder of its own and starts it.
    bool Start();
    // Ends the process (if this object started it) and waits for it.
    void Stop();
    [[nodiscard]] bool running() const;

private:
    std::wstring exeName_;
    std::wstring folder_;
    base::UniqueHandle process_;
};

// The process-wide "VelquoraSSDServer.exe" stand-in; started by the first window a test opens.
NamedStandIn& ServiceStandIn();
void EnsureServiceStandIn();
