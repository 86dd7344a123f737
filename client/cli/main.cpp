// Entry point of vqssd.exe: the language as the client chooses it, then one command line.

#include "base/DllSearch.h"
#include "client/cli/Elevation.h"
#include "client/cli/Tool.h"
#include "client/text/LanguageFile.h"
#include "client/trust/SessionAccount.h"

#include <windows.h>

#include <string>
#include <vector>

int wmain(int count, wchar_t** arguments) {
    // Before anything can load a library by name: the drives' library comes from known folders.
    (void)base::RestrictLibrarySearchToSystem();
    SelectLanguageFile();
    std::vector<std::wstring> line;
    for (int i = 1; i < count; ++i) {
        line.emplace_back(arguments[i]);
    }
    ToolEnvironment environment;
    environment.input = ::GetStdHandle(STD_INPUT_HANDLE);
    environment.output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    environment.error = ::GetStdHandle(STD_ERROR_HANDLE);
    environment.isElevated = &ProcessIsElevated;
    environment.runsAsSessionUser = &trust::RunsAsSessionUser;
    return static_cast<int>(RunTool(line, environment));
}
