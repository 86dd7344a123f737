// VelquoraSSDServer.exe: installs and starts itself when started by hand; the SCM starts it as
// the service, whose watcher opens the client for a locked drive.

#include "base/DllSearch.h"
#include "service/ServiceHost.h"

int main() {
    (void)base::RestrictLibrarySearchToSystem();  // first: before anything loads a library by name
    // Never destroyed: the dispatcher's callbacks may run until the process ends.
    static ServiceHost* host = new ServiceHost(ServiceHost::kName);
    host->Run();
    return 0;
}
