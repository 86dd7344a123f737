// bridgesim: controls the drives that the JMUsbDll emulator presents.

#include "Commands.h"

#include "sim/StateStore.h"

#include "base/DllSearch.h"

#include <windows.h>

int main(int argc, char** argv) {
    (void)base::RestrictLibrarySearchToSystem();  // first: before anything loads a library by name
    try {
        bridgesim::Context context;
        context.stateFolder = jmsim::StateFolderFromEnvironment();
        wchar_t path[MAX_PATH] = {};
        DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
        if (length > 0 && length < MAX_PATH) {
            std::wstring self(path, length);
            context.programFolder = self.substr(0, self.find_last_of(L'\\'));
        }
        std::vector<std::string> arguments(argv + 1, argv + argc);
        return bridgesim::RunCommand(arguments, context);
    } catch (...) {
        std::fputs("bridgesim: out of memory\n", stderr);
        return bridgesim::kFailed;
    }
}
