/*
 * Works one emulated drive by running bridgesim command lines and judging them by exit code and
 * printed output. The constructor takes the serial from the environment, then looks up both
 * letters with it; Redefine passes those letters back when it adds the drive again. The object
 * keeps only serial and letters, so each query runs the tool anew.
 */
#include "StoryDrive.h"

#include "Emulator.h"
#include "TestSupport.h"
#include "TestText.h"

#include <windows.h>

StoryDrive::StoryDrive() {
    char serial[64] = {};
    const DWORD length = ::GetEnvironmentVariableA("VELQUORA_STORY_DRIVE", serial, sizeof serial);
    // A value of 64 characters or more does not fit with its terminator, and the call then returns
    // the size needed. Both letters stay 0, so known() is false.
    if (length == 0 || length >= sizeof serial) {
        return;
    }
    serial_.assign(serial, length);
    // "disk: E \\.\JMBRIDGE\..." and "cd: X ...": the letters the prefix maps.
    const std::string disk = Field("disk");
    const std::string cd = Field("cd");
    // Both letters are set or neither: one field empty or starting with '-' leaves known() false.
    if (!disk.empty() && disk[0] != '-' && !cd.empty() && cd[0] != '-') {
        diskLetter_ = disk[0];
        cdLetter_ = cd[0];
    }
}

unsigned long StoryDrive::Run(const std::string& arguments, std::string* output) const {
    const testsupport::ProcessResult result = testsupport::RunBridgesimLine(testsupport::Wide(arguments));
    if (output != nullptr) {
        *output = result.output;
    }
    return result.exitCode;
}

bool StoryDrive::Redefine(const std::string& options) const {
    (void)Run("remove " + serial_);  // an unknown drive is no error here
    std::string arguments = "add " + serial_ + " --disk-letter " + std::string(1, diskLetter_) + " --cd-letter " +
                            std::string(1, cdLetter_);
    if (!options.empty()) {
        arguments += " " + options;
    }
    return Run(arguments) == 0;
}

bool StoryDrive::Plug() const { return Run("plug " + serial_) == 0; }

bool StoryDrive::Unplug() const { return Run("unplug " + serial_) == 0; }

std::string StoryDrive::Field(const std::string& name) const {
    std::string listing;
    if (Run("show " + serial_, &listing) != 0) {
        return {};
    }
    return testsupport::ShownField(listing, name);
}

unsigned long StoryDrive::Verify(const std::string& password) const {
    return Run("verify " + serial_ + " " + password);
}

std::string StoryDrive::StateFolder() const {
    std::string output;
    if (Run("state-dir", &output) != 0) {
        return {};
    }
    // Callers append file names to this path, so the output's line end must go.
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) {
        output.pop_back();
    }
    return output;
}

bool StoryDrive::WaitForAWatcherListing() const {
    const testsupport::BridgesimRunner run = [this](const std::string& arguments, std::string* output) {
        return Run(arguments, output);
    };
    // Each step runs only if the one before succeeded, so a failed arming returns false without
    // waiting.
    return testsupport::EnsureListingSentinel(run) && testsupport::ArmListingSentinel(run) &&
           testsupport::WaitFor([&] { return testsupport::ListingSentinelUsed(run); }, testsupport::kServiceStateMs, 250);
}
