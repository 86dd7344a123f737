/*
 * Polls a started program, checking for its exit and then answering at most one new message box in
 * each turn, until it ends or the deadline passes. The exit code has meaning only when ended is
 * true.
 */
#include "ProgramRun.h"

namespace testsupport {

int PressOk(const MessageBoxView& box) { return box.hasOk ? IDOK : IDYES; }

ProgramRun RunProgramAnsweringBoxes(const std::string& commandLine, const BoxAnswer& answer, DWORD timeoutMs) {
    ProgramRun run;
    ChildProcess program;
    if (!program.Start(commandLine)) {
        return run;
    }
    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    HWND lastAnswered = nullptr;
    while (::GetTickCount64() < deadline) {
        // Waits zero milliseconds, since a longer wait would hold up a box the program needs
        // answered.
        if (program.WaitForExit(0, &run.exitCode)) {
            run.ended = true;
            break;
        }
        MessageBoxView box = FindAnyMessageBox();
        // A box is read once its text is there; the same window is answered only once.
        if (box.window != nullptr && box.window != lastAnswered && !box.text.empty()) {
            run.boxes.push_back(box);
            lastAnswered = box.window;
            PressButton(box, answer(box));
        }
        ::Sleep(50);
    }
    if (!run.ended) {
        program.Terminate();
    }
    return run;
}

}  // namespace testsupport
