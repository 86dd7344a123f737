#pragma once
// The control tool's commands over the emulator's shared state.

#include <cstdio>
#include <string>
#include <vector>

namespace bridgesim {

enum ExitCode : int {
    kSuccess = 0,
    kFailed = 1,        // the state could not be read or written
    kBadArguments = 2,  // unknown command, missing or malformed argument, conflicting drive
    kUnknownDrive = 3,  // no drive of that serial
    kPasswordMismatch = 4,  // verify: the password is not the drive's
};

struct Context {
    std::wstring stateFolder;    // where the shared state lives
    std::wstring programFolder;  // the tool's own folder: the suite's files for the CD unit
    std::FILE* out = stdout;
    std::FILE* err = stderr;
};

// Runs one command line (without the program name) and returns the process's exit status.
[[nodiscard]] int RunCommand(const std::vector<std::string>& arguments, const Context& context);

}  // namespace bridgesim
