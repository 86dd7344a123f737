#include "TestProcesses.h"

#include <cstdio>

namespace testsupport {

bool CreateProcessPatiently(const wchar_t* application, wchar_t* commandLine, bool inheritHandles,
                            DWORD creationFlags, STARTUPINFOW* startup, PROCESS_INFORMATION* process) {
    constexpr int kAttempts = 5;
    for (int attempt = 1;; ++attempt) {
        if (::CreateProcessW(application, commandLine, nullptr, nullptr, inheritHandles ? TRUE : FALSE, creationFlags,
                             nullptr, nullptr, startup, process)) {
            return true;
        }
        const DWORD error = ::GetLastError();
        std::fprintf(stderr, "process start refused (attempt %d of %d, error %lu)\n", attempt, kAttempts,
                     static_cast<unsigned long>(error));
        if (attempt == kAttempts) {
            ::SetLastError(error);
            return false;
        }
        ::Sleep(200);
    }
}

}  // namespace testsupport
