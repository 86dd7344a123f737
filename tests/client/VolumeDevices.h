#pragma once
// The emulator's drive letters mapped into this test's prefix with their volume devices
// (scripts/map-drive-letters.sh), so that \\.\X: opens as a volume; unmapped again when the
// object goes.

#include "Emulator.h"

#include <string>

class VolumeDevices {
public:
    explicit VolumeDevices(const EmulatorDrives& drives) : drives_(drives) {}
    ~VolumeDevices();
    VolumeDevices(const VolumeDevices&) = delete;
    VolumeDevices& operator=(const VolumeDevices&) = delete;

    // Maps every drive of the emulator's state; true once `<letter>:` leads to the drive's
    // formatted disk and `\\.\<letter>:` opens. False with an empty `skipReason`: it failed;
    // with a reason: this run cannot map (not under Wine).
    [[nodiscard]] bool Map(char letter, std::string& skipReason);

private:
    const EmulatorDrives& drives_;
    std::string unmapCommand_;
    char letter_ = 0;
};

// Whether the volume behind a letter opens (\\.\X:), sharing it with everybody.
[[nodiscard]] bool VolumeOpens(char letter);
