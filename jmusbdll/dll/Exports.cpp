// The SDK's entries. Each answers like the bridge chip would; none lets an exception out.

#include "ChipReset.h"
#include "DriveAccess.h"
#include "ProcessStore.h"

#include "sim/DeviceBroadcast.h"
#include "sim/DriveLifecycle.h"
#include "sim/FormatPromptWindow.h"
#include "sim/PasswordHash.h"

#include <JMUsbDll.h>

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string_view>

using jmdll::DriveTarget;
using jmsim::PasswordState;
using jmsim::SimDrive;
using jmsim::VolumeFolders;

namespace {

constexpr unsigned char kSdkVersion[4] = {1, 2, 0, 0};
constexpr std::size_t kMaxLabelLength = 11;  // what exFAT and FAT32 allow

// An exception must not cross the plain C boundary into a caller that may not be C++, and from a
// noexcept function it would end the process. Catching it here turns it into 0, the entries'
// answer for failure.
template <typename Body>
int Guarded(Body body) noexcept {
    try {
        return body();
    } catch (...) {
        return 0;
    }
}

// Cuts the text to capacity - 1 bytes so that a NUL remains, and zeroes the whole buffer first so
// that nothing of the caller's old content stays behind the text. A 50-character revision in a
// 42-byte field keeps 41 characters. The capacity must be at least 1, or the subtraction wraps.
void CopyText(char* destination, std::size_t capacity, const std::string& text) {
    std::size_t length = text.size() < capacity - 1 ? text.size() : capacity - 1;
    std::memset(destination, 0, capacity);
    std::memcpy(destination, text.data(), length);
}

// Folds just the ASCII letters a to z, by subtracting 32 ('x' 120 becomes 'X' 88), so the result
// doesn't depend on the locale. The length test comes first because the loop indexes both texts by
// the length of the left one.
bool EqualsIgnoringCase(std::string_view left, std::string_view right) {
    if (left.size() != right.size()) {
        return false;
    }
    for (std::size_t i = 0; i < left.size(); ++i) {
        char a = left[i] >= 'a' && left[i] <= 'z' ? static_cast<char>(left[i] - 32) : left[i];
        char b = right[i] >= 'a' && right[i] <= 'z' ? static_cast<char>(right[i] - 32) : right[i];
        if (a != b) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" {

int JMUSB_API GetSDKVer(unsigned char* version4) {
    if (version4 == nullptr) {
        return 0;
    }
    std::memcpy(version4, kSdkVersion, sizeof kSdkVersion);
    return 1;
}

// Works on a snapshot of the state and returns the number of paths written, so 0 can mean bad
// arguments, an unreadable state or no attached drive.
int JMUSB_API GetUsbIdList(char (*paths)[64], int capacity) {
    return Guarded([&] {
        if (paths == nullptr || capacity <= 0) {
            return 0;
        }
        auto store = jmdll::CurrentStore();
        jmsim::SimState state;
        if (!store->Read(state)) {
            return 0;
        }
        // The overdue drives are attached by other threads through the store, not in this
        // snapshot, so they are still skipped below and appear in a later listing.
        jmdll::FinishStaleResets(store, state);
        int count = 0;
        for (const SimDrive& drive : state.drives) {
            if (!drive.attached) {
                continue;
            }
            // An injected failure leaves the drive out of this one listing.
            if (drive.failures.count("GetUsbIdList") != 0) {
                (void)jmdll::ConsumeFailure(*store, drive.serial, "GetUsbIdList");
                continue;
            }
            // Each listed drive takes two slots, disk before CD-ROM. The capacity is tested before
            // each write, so a table of 3 with two drives gets both paths of the first and the
            // disk path of the second, and the answer is 3.
            for (jmsim::Unit unit : {jmsim::Unit::Disk, jmsim::Unit::Cdrom}) {
                if (count == capacity) {
                    return count;
                }
                // The copy below leaves out the terminator; these zeros supply it, which requires
                // a path shorter than 64 bytes.
                std::memset(paths[count], 0, jmusb::kPathBytes);
                std::string path = jmsim::UnitPath(drive.serial, unit, drive.port);
                std::memcpy(paths[count], path.c_str(), path.size());
                ++count;
            }
        }
        return count;
    });
}

// Returns once the drive is detached and the thread is running, before the drive is back. A drive
// that re-enumerates returns under another port, and OpenDrive then refuses the old path, so
// callers have to list the paths again. A 0 does not prove that nothing happened: if the thread
// can't be started, ResetChip has already detached the drive and tries to attach it again itself.
int JMUSB_API JMChipRstEx(const char* path) {
    return Guarded([&] {
        DriveTarget target;
        if (!jmdll::OpenDrive(path, "JMChipRstEx", target)) {
            return 0;
        }
        return jmdll::ResetChip(target.store, target.serial) ? 1 : 0;
    });
}

int JMUSB_API JMGetDiskLetterEx(const char* path, char* letters26) {
    return Guarded([&] {
        DriveTarget target;
        // The order matters: a null buffer is refused before OpenDrive could use up an injected
        // failure, and lettersWithheld can be read only after OpenDrive has filled target.drive.
        if (letters26 == nullptr || !jmdll::OpenDrive(path, "JMGetDiskLetterEx", target) ||
            target.drive.lettersWithheld) {
            return 0;
        }
        char letter = target.unit == jmsim::Unit::Disk ? target.drive.diskLetter : target.drive.cdLetter;
        if (letter == 0) {
            return 0;
        }
        // A unit has a single letter here, so the text is that letter followed by 25 zero bytes.
        std::memset(letters26, 0, jmusb::kLettersBytes);
        letters26[0] = letter;
        return 1;
    });
}

int JMUSB_API AP_GetProductInfo(const char* path, char* product64, char* serial64, char* vendor64,
                                char* revision42) {
    return Guarded([&] {
        DriveTarget target;
        // All four buffers are checked before anything is written, so a refused call leaves each
        // of them untouched.
        if (product64 == nullptr || serial64 == nullptr || vendor64 == nullptr || revision42 == nullptr ||
            !jmdll::OpenDrive(path, "AP_GetProductInfo", target)) {
            return 0;
        }
        CopyText(product64, jmusb::kProductTextBytes, target.drive.product);
        CopyText(serial64, jmusb::kProductTextBytes, target.drive.serial);
        CopyText(vendor64, jmusb::kProductTextBytes, target.drive.vendor);
        CopyText(revision42, jmusb::kRevisionTextBytes, target.drive.revision);
        return 1;
    });
}

// Answers from the copy of the drive that OpenDrive took before any injected delay, so a change
// made while the call sleeps doesn't show in the reply. A locked drive gives 03 55 FF in the first
// three bytes, the same drive after a login 03 AA FF.
int JMUSB_API AP_GetSecurityStatus(const char* path, int statusClass, unsigned char* reply32) {
    return Guarded([&] {
        DriveTarget target;
        if (reply32 == nullptr || statusClass != jmusb::kSecurityStatusClass ||
            !jmdll::OpenDrive(path, "AP_GetSecurityStatus", target)) {
            return 0;
        }
        std::memset(reply32, 0, jmusb::kStatusReplyBytes);
        reply32[0] = static_cast<unsigned char>(jmusb::kSecurityStatusClass);
        const SimDrive& drive = target.drive;
        // The override replaces both bytes as they stand, without touching passwordState: the
        // other entries go on judging the drive by its real state.
        if (drive.statusOverride.active) {
            reply32[1] = drive.statusOverride.byte1;
            reply32[2] = drive.statusOverride.byte2;
            return 1;
        }
        switch (drive.passwordState) {
        case PasswordState::None:
            reply32[1] = jmusb::kReplyUnlocked;
            reply32[2] = jmusb::kReplyNoPassword;
            break;
        case PasswordState::Unlocked:
            reply32[1] = jmusb::kReplyUnlocked;
            reply32[2] = jmusb::kReplyPasswordSet;
            break;
        case PasswordState::Locked:
            reply32[1] = jmusb::kReplyLocked;
            reply32[2] = jmusb::kReplyPasswordSet;
            break;
        }
        return 1;
    });
}

int JMUSB_API AP_Login(const char* path, const char* password32) {
    return Guarded([&] {
        DriveTarget target;
        std::string_view password;
        const bool readable = jmdll::ReadPasswordField(password32, password);
        // Every attempt is logged, an empty field too: tests read what the drive was sent.
        jmdll::LogLoginAttempt(path, readable ? password : std::string_view());
        if (!readable) {
            ::SetLastError(ERROR_INVALID_PASSWORD);
            return 0;
        }
        if (!jmdll::OpenDrive(path, "AP_Login", target)) {
            return 0;  // OpenDrive said why
        }
        bool opened = false;
        bool refused = false;
        std::uint32_t diskMask = 0;
        const int result = jmdll::ChangeDrive(target, [&](SimDrive& drive, const VolumeFolders& folders) {
            if (drive.passwordState == PasswordState::None || !jmsim::VerifyPassword(password, drive.password)) {
                refused = true;
                return 0;
            }
            opened = drive.passwordState == PasswordState::Locked;
            diskMask = jmsim::DiskUnitMask(drive);
            drive.passwordState = PasswordState::Unlocked;
            return jmsim::SyncDiskFolder(drive, folders) ? 1 : 0;
        });
        if (result == 0) {
            // The chip's answer to a password it does not take, apart from a call that failed.
            ::SetLastError(refused ? ERROR_WRONG_PASSWORD : ERROR_IO_DEVICE);
            return 0;
        }
        if (opened && diskMask != 0) {
            // The disk volume appears as the drive opens; announced once the state is saved and its
            // lock released, since receivers read the state.
            jmsim::BroadcastDeviceChange(jmsim::DeviceEvent::Arrival, diskMask);
        }
        return result;
    });
}

int JMUSB_API AP_SetPwd(const char* path, const char* password32) {
    return Guarded([&] {
        DriveTarget target;
        std::string_view password;
        if (!jmdll::ReadPasswordField(password32, password) || !jmdll::OpenDrive(path, "AP_SetPwd", target)) {
            return 0;
        }
        return jmdll::ChangeDrive(target, [&](SimDrive& drive, const VolumeFolders&) {
            // Works only on a drive without a password; replacing one is left to AP_ChangePwd,
            // which asks for the current one. HashPassword writes straight into the drive, but a
            // failure returns 0 and the change is not saved.
            if (drive.passwordState != PasswordState::None || !jmsim::HashPassword(password, drive.password)) {
                return 0;
            }
            // Set and open until the chip next loses power or resets.
            drive.passwordState = PasswordState::Unlocked;
            return 1;
        });
    });
}

int JMUSB_API AP_ChangePwd(const char* path, const char* block64) {
    return Guarded([&] {
        DriveTarget target;
        std::string_view current;
        std::string_view replacement;
        if (block64 == nullptr || !jmdll::ReadPasswordField(block64, current) ||
            !jmdll::ReadPasswordField(block64 + jmusb::kPasswordBytes, replacement) ||
            !jmdll::OpenDrive(path, "AP_ChangePwd", target)) {
            return 0;
        }
        bool refused = false;
        const int result = jmdll::ChangeDrive(target, [&](SimDrive& drive, const VolumeFolders&) {
            if (drive.passwordState != PasswordState::Unlocked || !jmsim::VerifyPassword(current, drive.password)) {
                refused = true;
                return 0;
            }
            return jmsim::HashPassword(replacement, drive.password) ? 1 : 0;
        });
        if (result == 0) {
            ::SetLastError(refused ? ERROR_WRONG_PASSWORD : ERROR_IO_DEVICE);
        }
        return result;
    });
}

// Removes the password and keeps the volume, which is why the drive must be unlocked. A drive
// without a password answers 0 as well.
int JMUSB_API AP_EraseSecurityInfoSafeMode(const char* path) {
    return Guarded([&] {
        DriveTarget target;
        if (!jmdll::OpenDrive(path, "AP_EraseSecurityInfoSafeMode", target)) {
            return 0;
        }
        return jmdll::ChangeDrive(target, [&](SimDrive& drive, const VolumeFolders&) {
            if (drive.passwordState != PasswordState::Unlocked) {
                return 0;
            }
            drive.passwordState = PasswordState::None;
            drive.password = jmsim::StoredPassword{};
            return 1;
        });
    });
}

// Needs no password and accepts a drive in any password state, locked included; the price is the
// content of the disk volume.
int JMUSB_API AP_EraseSecurityInfo(const char* path) {
    return Guarded([&] {
        DriveTarget target;
        if (!jmdll::OpenDrive(path, "AP_EraseSecurityInfo", target)) {
            return 0;
        }
        return jmdll::ChangeDrive(target, [&](SimDrive& drive, const VolumeFolders& folders) {
            // Without the key the data is unreadable: the volume is gone with it.
            if (!folders.EmptyDisk("")) {
                return 0;
            }
            drive.passwordState = PasswordState::None;
            drive.password = jmsim::StoredPassword{};
            return jmsim::SyncDiskFolder(drive, folders) ? 1 : 0;
        });
    });
}

int JMUSB_API AP_DiskPartition(const char* path, int mode) {
    return Guarded([&] {
        DriveTarget target;
        if (mode != 0 || !jmdll::OpenDrive(path, "AP_DiskPartition", target)) {
            return 0;
        }
        const int result = jmdll::ChangeDrive(target, [&](SimDrive& drive, const VolumeFolders& folders) {
            // A new partition table: the old volume, label included, is gone.
            if (drive.passwordState == PasswordState::Locked) {
                return 0;
            }
            // Only what was done is recorded: a volume that could not be emptied keeps its file system.
            if (!folders.EmptyDisk("")) {
                return 0;
            }
            drive.fileSystem = "raw";
            return 1;
        });
        // Runs after ChangeDrive has released the state's lock. The partitioning is already saved
        // by then, so a prompt process that fails to start doesn't change the answer.
        if (result != 0 && target.drive.formatPrompts > 0) {
            // The raw volume makes the shell offer to format it, from a process of its own.
            (void)jmsim::StartFormatPromptProcess(jmdll::LibraryFolder(), target.serial, target.drive.formatPrompts,
                                                  target.drive.formatPromptDelayMs);
        }
        return result;
    });
}

// The cluster size and the quick flag are checked for range but have no effect on the result.
// Arguments are validated before OpenDrive, so a malformed call doesn't use up an injected
// failure.
int JMUSB_API AP_FormatDisk(const char* path, const char* fileSystem, const char* label, int clusterSize,
                            int quick) {
    return Guarded([&] {
        DriveTarget target;
        if (fileSystem == nullptr || clusterSize < 0 || (quick != 0 && quick != 1)) {
            return 0;
        }
        // Reads at most 16 bytes of the caller's text. A longer name is cut to 16 characters and
        // still matches none of the three names.
        std::string_view system(fileSystem, strnlen(fileSystem, 16));
        if (!EqualsIgnoringCase(system, "exFAT") && !EqualsIgnoringCase(system, "FAT32") &&
            !EqualsIgnoringCase(system, "NTFS")) {
            return 0;
        }
        // The bound of 64 lies above the limit of 11 so that a long label is refused, not
        // shortened: 12 characters give 0. The limit holds for NTFS too, and a null label counts
        // as an empty one.
        std::string labelText = label == nullptr ? std::string() : std::string(label, strnlen(label, 64));
        if (labelText.size() > kMaxLabelLength || !jmsim::IsValidText(labelText, kMaxLabelLength) ||
            !jmdll::OpenDrive(path, "AP_FormatDisk", target)) {
            return 0;
        }
        return jmdll::ChangeDrive(target, [&](SimDrive& drive, const VolumeFolders& folders) {
            if (drive.passwordState == PasswordState::Locked) {
                return 0;
            }
            if (!folders.EmptyDisk(labelText)) {
                return 0;
            }
            // Stores one fixed spelling whatever the caller's case, so "exfat" is kept as "exFAT".
            // The last branch can only be NTFS, since other names were turned away above.
            drive.fileSystem = EqualsIgnoringCase(system, "exFAT") ? "exFAT"
                               : EqualsIgnoringCase(system, "FAT32") ? "FAT32"
                                                                      : "NTFS";
            return 1;
        });
    });
}

int JMUSB_API AP_ChangeLunNumber(const char* path, int lun) {
    return Guarded([&] {
        DriveTarget target;
        // Zero is the one value accepted, so the call can store nothing else.
        if (lun != 0 || !jmdll::OpenDrive(path, "AP_ChangeLunNumber", target)) {
            return 0;
        }
        return jmdll::ChangeDrive(target, [&](SimDrive& drive, const VolumeFolders&) {
            drive.lun = lun;
            return 1;
        });
    });
}

// Entries the suite never calls: "not supported".
int JMUSB_API GetDriveList(char*, int) { return 0; }
// Like its neighbours, it doesn't go through OpenDrive: failures and delays injected under these
// names have no effect, and output buffers stay untouched.
int JMUSB_API JMChipRst(const char*) { return 0; }
int JMUSB_API JMGetUsbId(const char*, char*) { return 0; }
int JMUSB_API AP_CreateHandle(const char*) { return 0; }
int JMUSB_API AP_WriteCustomData(const char*, const unsigned char*, int) { return 0; }
int JMUSB_API AP_ReadCustomData(const char*, unsigned char*, int) { return 0; }
int JMUSB_API AP_SendFingerprint(const char*, const unsigned char*, int) { return 0; }
int JMUSB_API AP_ReceiveFingerprint(const char*, unsigned char*, int) { return 0; }
int JMUSB_API AP_GetDiskSize(const char*, unsigned long long*) { return 0; }
int JMUSB_API AP_ModifyPartition(const char*, int) { return 0; }
int JMUSB_API AP_EraseDisk(const char*) { return 0; }
int JMUSB_API AP_CheckArea(const char*, int) { return 0; }
int JMUSB_API AP_FingerPrintPowerControl(const char*, int) { return 0; }

}  // extern "C"
