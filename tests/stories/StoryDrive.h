#pragma once
// The drive of the stories: one emulated drive of the machine's emulator state (the state the
// service's and the client's JMUsbDll read), worked with the support library's driver of the
// control tool bridgesim. Its serial comes from VELQUORA_STORY_DRIVE; its letters are the ones the
// prefix was prepared with.

#include <string>

class StoryDrive {
public:
    StoryDrive();

    [[nodiscard]] const std::string& serial() const noexcept { return serial_; }
    [[nodiscard]] char diskLetter() const noexcept { return diskLetter_; }
    [[nodiscard]] char cdLetter() const noexcept { return cdLetter_; }
    // False when the prepared drive was not found.
    [[nodiscard]] bool known() const noexcept { return diskLetter_ != 0 && cdLetter_ != 0; }

    // Defines the drive anew (detached) with its letters and `options` ("--password P --locked").
    [[nodiscard]] bool Redefine(const std::string& options) const;
    [[nodiscard]] bool Plug() const;
    [[nodiscard]] bool Unplug() const;
    // A field of "bridgesim show" ("state", "attached", "file-system"...), empty when missing.
    [[nodiscard]] std::string Field(const std::string& name) const;
    // "bridgesim verify": 0 the password is the drive's, 4 it is not.
    [[nodiscard]] unsigned long Verify(const std::string& password) const;
    // The state folder of the emulator.
    [[nodiscard]] std::string StateFolder() const;
    // Waits until the service's watcher has listed the drives since the call, through the
    // emulator's listing sentinel (nothing else may list meanwhile: no client runs); false when
    // it did not within the bound.
    [[nodiscard]] bool WaitForAWatcherListing() const;

private:
    // Runs "bridgesim ARGUMENTS" (the serial is not added); its exit code.
    unsigned long Run(const std::string& arguments, std::string* output = nullptr) const;

    std::string serial_;
    char diskLetter_ = 0;
    char cdLetter_ = 0;
};
