#include "client/drives/DriveVolumes.h"

#include "client/drives/VolumeSpace.h"

#include <windows.h>

std::vector<DriveVolume> ReadDriveVolumes(const AttachedDrive& drive) {
    std::vector<DriveVolume> volumes;
    for (const char letter : drive.letters) {
        DriveVolume volume;
        volume.letter = letter;
        volume.kind = drive.dataLetters.find(letter) != std::string::npos ? VolumeKind::Data : VolumeKind::Cd;
        const wchar_t root[] = {static_cast<wchar_t>(letter), L':', L'\\', L'\0'};
        wchar_t label[MAX_PATH + 1] = {};
        wchar_t fileSystem[MAX_PATH + 1] = {};
        // No box for a CD unit without a disc or a volume that is not there.
        const UINT previousMode = ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
        volume.mounted = ::GetVolumeInformationW(root, label, MAX_PATH + 1, nullptr, nullptr, nullptr, fileSystem,
                                                 MAX_PATH + 1) != FALSE;
        if (volume.mounted) {
            volume.label = label;
            volume.fileSystem = fileSystem;
            VolumeSpace space;
            volume.spaceKnown = QueryVolumeSpace(std::string(1, letter), space);
            volume.totalBytes = space.totalBytes;
            volume.freeBytes = space.freeBytes;
        }
        (void)::SetErrorMode(previousMode);
        volumes.push_back(std::move(volume));
    }
    return volumes;
}
