/*
 * Lists the SDK's drives, reads their lock state and sets or changes their passwords through one
 * entry table. Enumerate fills the member path table that the index-based calls later read through
 * CopyPath, so an index stands for a drive only until the next listing; EnumerateInto fills a
 * caller's table instead. When there is no entry table, listings are empty, states read
 * QueryFailed and password calls return 0.
 */
#include "common/DriveManager.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kBrandVendor = "VELQUORA";
constexpr std::size_t kDescriptionBytes = 90;

}  // namespace

// Tests whether the second-to-last character is a backslash: a path ending in \1 passes, one
// ending in \12 does not. The length check comes first so that a shorter path is not read before
// its start.
bool HasShortTail(const char* path) noexcept {
    std::size_t length = std::strlen(path);
    return length >= 2 && path[length - 2] == '\\';
}

DriveManager::DriveManager() {
    sdk::SystemLibrarySource source;
    Bind(source);
}

DriveManager::DriveManager(sdk::LibrarySource& source) { Bind(source); }

void DriveManager::Bind(sdk::LibrarySource& source) {
    sdkModule.reset(sdk::BindSdk(source));
    if (!sdkModule) {
        // A failed binding is recorded here instead of thrown, so the manager still exists and its
        // calls report failure.
        initError = kBindingFailedText;
    } else if (auto getVersion = sdk::BoundEntries()->GetSDKVer.get()) {
        unsigned char version[4] = {};
        (void)getVersion(version);  // only proves the library answers
    }
}

DriveManager::~DriveManager() {
    // The client's jobs have ended before its manager goes (their runner waits for them).
    if (sdkModule) {
        // The destructor's body runs before the members are destroyed, so the entries are unbound
        // while sdkModule still holds its value.
        sdk::UnbindSdk();
    }
}

DriveManager::PathBuffer DriveManager::CopyPath(int index) const noexcept {
    PathBuffer path;
    // SetPassword and ChangePassword pass their index unchecked; one outside the table gives a
    // default path instead of a read beyond the array.
    if (index >= 0 && index < jmusb::kPathTableEntries) {
        std::memcpy(path.bytes, drivePaths[index], jmusb::kPathBytes - 1);
    }
    return path;
}

void DriveManager::Enumerate(DriveRecordList& records) {
    records.clear();
    if (entries() == nullptr) {
        driveCount = 0;
        return;
    }
    driveCount = ListInto(drivePaths, records);
}

void DriveManager::EnumerateInto(char (*paths)[jmusb::kPathBytes], DriveRecordList& records) const {
    records.clear();
    if (entries() != nullptr) {
        (void)ListInto(paths, records);
    }
}

int DriveManager::ListInto(char (*paths)[jmusb::kPathBytes], DriveRecordList& records) const {
    const sdk::EntryTable* sdkEntries = entries();
    const int listed = sdkEntries->GetUsbIdList(paths, jmusb::kPathTableEntries);
    // Bounds the loop by the table even if the SDK reports more; zero or less runs no pass. The
    // unclamped figure is returned and becomes driveCount, so driveCount can exceed the number of
    // records.
    int count = listed < jmusb::kPathTableEntries ? listed : jmusb::kPathTableEntries;
    auto copyPath = [paths](int index) {
        PathBuffer path;
        std::memcpy(path.bytes, paths[index], jmusb::kPathBytes - 1);
        return path;
    };
    for (int index = 0; index < count; ++index) {
        PathBuffer path = copyPath(index);

        char letters[jmusb::kLettersBytes] = {};
        int lettersResult = sdkEntries->JMGetDiskLetterEx(path.bytes, letters);
        // Ends the text whatever the call wrote, since it is printed and stored as a string below.
        letters[jmusb::kLettersBytes - 1] = '\0';

        // A description that would not fit is cut at its end, so the path and with it the
        // drive's identity stay whole.
        char description[kDescriptionBytes] = {};
        if (lettersResult == 1) {
            std::snprintf(description, sizeof description, "%s\t << %s >>\n", path.bytes, letters);
        } else {
            std::snprintf(description, sizeof description, "%s\t <<  >>\n", path.bytes);
        }

        char product[jmusb::kProductTextBytes] = {};
        char serial[jmusb::kProductTextBytes] = {};
        char vendor[jmusb::kProductTextBytes] = {};
        char revision[jmusb::kRevisionTextBytes] = {};
        PathBuffer productPath = copyPath(index);
        (void)sdkEntries->AP_GetProductInfo(productPath.bytes, product, serial, vendor, revision);
        vendor[sizeof vendor - 1] = '\0';
        // Other vendors' drives are left out, but a record keeps its table index: if only slot 1
        // of two matches, the single record holds index 1, not 0.
        if (std::strcmp(vendor, kBrandVendor) != 0) {
            continue;
        }
        records.push_back(DriveRecord{index, description, letters, HasShortTail(path.bytes)});
    }
    return listed;
}

SecurityState DriveManager::GetSecurityState(int index) {
    if (index < 0 || index >= jmusb::kPathTableEntries) {
        return SecurityState::QueryFailed;
    }
    return SecurityStateOf(CopyPath(index));
}

SecurityState DriveManager::SecurityStateOf(const PathBuffer& drive) const {
    const sdk::EntryTable* sdkEntries = entries();
    if (sdkEntries == nullptr || drive.bytes[0] == '\0') {
        return SecurityState::QueryFailed;
    }
    PathBuffer path = drive;
    unsigned char reply[jmusb::kStatusReplyBytes] = {};
    if (sdkEntries->AP_GetSecurityStatus(path.bytes, jmusb::kSecurityStatusClass, reply) != 1) {
        return SecurityState::QueryFailed;
    }
    // The password byte decides first, so reply[1] is not looked at when no password is set. With
    // one set, an unknown lock byte ends as UnrecognizedReply, kept apart from QueryFailed, where
    // the query itself did not succeed.
    if (reply[2] == jmusb::kReplyNoPassword) {
        return SecurityState::NoPassword;
    }
    if (reply[2] == jmusb::kReplyPasswordSet) {
        if (reply[1] == jmusb::kReplyUnlocked) {
            return SecurityState::Unlocked;
        }
        if (reply[1] == jmusb::kReplyLocked) {
            return SecurityState::Locked;
        }
    }
    return SecurityState::UnrecognizedReply;
}

int DriveManager::SetPassword(const PasswordField& password, const PathBuffer& path) {
    const sdk::EntryTable* sdkEntries = entries();
    if (sdkEntries == nullptr) {
        return 0;
    }
    PasswordField field = password;
    PathBuffer target = path;
    // Any nonzero result counts as success here, whereas the status query accepts only 1.
    return sdkEntries->AP_SetPwd(target.bytes, field.bytes) != 0 ? 1 : 0;
}

int DriveManager::SetPassword(const char* password, int index) {
    PasswordField field;
    // A password the field refuses ends the call before the SDK is reached.
    if (!field.Assign(password)) {
        return 0;
    }
    return SetPassword(field, CopyPath(index));
}

int DriveManager::ChangePassword(const PasswordChangeBlock& block, const PathBuffer& path) {
    const sdk::EntryTable* sdkEntries = entries();
    if (sdkEntries == nullptr) {
        return 0;
    }
    PasswordChangeBlock copy;
    copy.current = block.current;
    copy.replacement = block.replacement;
    PathBuffer target = path;
    // Both passwords travel as one block behind a char pointer, so the member layout of
    // PasswordChangeBlock is part of the call; reordering its members would change what the SDK
    // reads.
    return sdkEntries->AP_ChangePwd(target.bytes, reinterpret_cast<const char*>(&copy)) != 0 ? 1 : 0;
}

int DriveManager::ChangePassword(const char* current, const char* replacement, int index) {
    PasswordChangeBlock block;
    if (!block.current.Assign(current) || !block.replacement.Assign(replacement)) {
        return 0;
    }
    return ChangePassword(block, CopyPath(index));
}
