#pragma once
// The emulator's drive letters mapped into this test's prefix with their volume devices
// (scripts/map-drive-letters.sh), so that \\.\X: opens as a volume; unmapped again when the
// object goes.

#include "Emulator.h"
#include "base/Win32Handles.h"
#include "client/volumes/VolumeAccess.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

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

// Maps `letter` for the rest of a test body, or ends the test there: skipped where this run
// cannot map volume devices (not under Wine), failed when the mapping went wrong.
#define MAP_VOLUME_OR_END(devices, letter)                                        \
    do {                                                                          \
        std::string mapSkipReason;                                                \
        if (!(devices).Map((letter), mapSkipReason)) {                            \
            if (!mapSkipReason.empty()) {                                         \
                GTEST_SKIP() << mapSkipReason;                                    \
            }                                                                     \
            FAIL() << (letter) << ": was not mapped with its volume device";      \
        }                                                                         \
    } while (false)

// A file a program keeps open for writing (others may read it), with `text` written and flushed:
// what a forced lock must not lose. Invalid when it could not be made so (see GetLastError).
[[nodiscard]] base::UniqueFileHandle OpenWithFlushedText(const wchar_t* path, const std::string& text);

// The system's volumes, except that a volume refuses its first lock with ERROR_ACCESS_DENIED, as
// Windows refuses it while files are open on it (Wine grants it): the forced lock's path on real
// volumes. Records "lock X", "flush X", "dismount X" as the system's volume is asked.
class FilesOpenVolumes final : public VolumeAccess {
public:
    [[nodiscard]] DWORD Open(char letter, std::unique_ptr<OpenVolume>& volume) override;
    [[nodiscard]] bool Holders(char letter, std::vector<VolumeHolder>& holders) override {
        return system_.Holders(letter, holders);
    }
    [[nodiscard]] const std::vector<std::string>& calls() const noexcept { return calls_; }

private:
    SystemVolumeAccess system_{SystemVolumeAccess::HolderSearch::On};
    std::vector<std::string> calls_;
    std::string refused_;  // the letters whose first lock was refused
};
