/*
 * Runs RunTool inside the test process with two anonymous pipes as its output and error, then
 * drains both into strings. The pipes are read only after RunTool returns, so each 64 KiB buffer
 * has to hold that run's text. NotElevated and Elevated are fixed answers for the isElevated seam.
 */
#include "ToolInProcess.h"

#include "base/Win32Handles.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

std::string ReadAll(HANDLE reader) {
    std::string text;
    char buffer[512];
    DWORD read = 0;
    while (::ReadFile(reader, buffer, sizeof buffer, &read, nullptr) && read > 0) {
        text.append(buffer, read);
    }
    return text;
}

}  // namespace

bool NotElevated() noexcept { return false; }
bool Elevated() noexcept { return true; }

CapturedRun RunCaptured(const std::vector<std::wstring>& line, bool (*isElevated)() noexcept,
                        bool (*runsAsSessionUser)(), UINT outputCodePage, VolumeAccess* volumes) {
    HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
    EXPECT_TRUE(::CreatePipe(&outRead, &outWrite, nullptr, 1 << 16));
    EXPECT_TRUE(::CreatePipe(&errRead, &errWrite, nullptr, 1 << 16));
    base::UniqueHandle outReader(outRead), outWriter(outWrite), errReader(errRead), errWriter(errWrite);
    ToolEnvironment environment;
    environment.output = outWriter.get();
    environment.error = errWriter.get();
    environment.isElevated = isElevated;
    environment.runsAsSessionUser = runsAsSessionUser;
    environment.outputCodePage = outputCodePage;
    environment.volumes = volumes;
    CapturedRun run;
    run.code = RunTool(line, environment);
    // With a write end still open, ReadAll would wait for more data forever, so both writers close
    // first.
    outWriter.reset();
    errWriter.reset();
    run.output = ReadAll(outReader.get());
    run.errors = ReadAll(errReader.get());
    return run;
}
