// Prints what a freshly started program sees of a drive letter: "type=N label=TEXT free=0|1".
// The emulator's tests use it because a Wine process reads a volume's label only for letters
// that existed when the process started.

#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == '\0') {
        std::fputs("usage: jmusbdll_volume_probe LETTER\n", stderr);
        return 2;
    }
    char root[] = "X:\\";
    root[0] = argv[1][0];
    char label[MAX_PATH + 1] = {};
    BOOL labelRead = ::GetVolumeInformationA(root, label, sizeof label, nullptr, nullptr, nullptr, nullptr, 0);
    ULARGE_INTEGER freeBytes{};
    BOOL spaceRead = ::GetDiskFreeSpaceExA(root, &freeBytes, nullptr, nullptr);
    std::printf("type=%u label=%s free=%d\n", ::GetDriveTypeA(root), labelRead ? label : "?", spaceRead ? 1 : 0);
    return 0;
}
