#pragma once
// The calls the drive lock makes on a volume, behind a small interface: the system's own
// (CreateFileW and DeviceIoControl on \\.\X:) or a test's, which can refuse where the system
// would (files open on the volume) without any program holding files open.

#include "client/volumes/VolumeHolders.h"

#include <windows.h>

#include <memory>
#include <vector>

// One opened volume. Its owner closes it by destroying it, which also ends a lock it holds.
class OpenVolume {
public:
    virtual ~OpenVolume() = default;
    // FSCTL_LOCK_VOLUME: the volume is this handle's alone. ERROR_SUCCESS or the system's error
    // (ERROR_ACCESS_DENIED while files are open on it).
    [[nodiscard]] virtual DWORD Lock() = 0;
    // FlushFileBuffers through this handle: everything written to the volume reaches the disk.
    [[nodiscard]] virtual DWORD Flush() = 0;
    // FSCTL_DISMOUNT_VOLUME: the file system lets go of the volume.
    [[nodiscard]] virtual DWORD Dismount() = 0;
};

class VolumeAccess {
public:
    virtual ~VolumeAccess() = default;
    // Opens the volume behind drive letter `letter` ('A' to 'Z') for reading and writing;
    // ERROR_SUCCESS with `volume` set, or the error with `volume` empty.
    [[nodiscard]] virtual DWORD Open(char letter, std::unique_ptr<OpenVolume>& volume) = 0;
    // The programs holding files open on the volume (FindVolumeHolders); false: not known.
    [[nodiscard]] virtual bool Holders(char letter, std::vector<VolumeHolder>& holders) {
        holders.clear();
        (void)letter;
        return false;
    }
};

// The system's volumes. Only a front end that tells a person who holds a volume asks for the
// holders: the search reads every process's handles, which neither the window nor the service
// (as LocalSystem, at every automatic lock) has any use for.
class SystemVolumeAccess final : public VolumeAccess {
public:
    enum class HolderSearch { Off, On };
    explicit SystemVolumeAccess(HolderSearch search = HolderSearch::Off) noexcept : search_(search) {}

    [[nodiscard]] DWORD Open(char letter, std::unique_ptr<OpenVolume>& volume) override;
    [[nodiscard]] bool Holders(char letter, std::vector<VolumeHolder>& holders) override {
        return search_ == HolderSearch::On ? FindVolumeHolders(letter, holders) : VolumeAccess::Holders(letter, holders);
    }

private:
    HolderSearch search_;
};
