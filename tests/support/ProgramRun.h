#pragma once
// Runs one of the suite's programs to its end while a person watches its message boxes.

#include "TestSupport.h"

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

struct ProgramRun {
    bool ended = false;
    DWORD exitCode = ~0u;
    std::vector<MessageBoxView> boxes;  // every message box that appeared, in order
};

// Answers a box as a person would: returns the button to press.
using BoxAnswer = std::function<int(const MessageBoxView&)>;

// Starts `commandLine`; each message box that appears is recorded and answered; ends when the
// program has ended or `timeoutMs` passed (the program is then terminated).
ProgramRun RunProgramAnsweringBoxes(const std::string& commandLine, const BoxAnswer& answer, DWORD timeoutMs = kProgramEndsMs);

// Presses OK (or Yes when there is no OK).
int PressOk(const MessageBoxView& box);

}  // namespace testsupport
