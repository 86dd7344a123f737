/*
 * Keeps the selection on the same drive while the records are replaced by new listings, and
 * decides which page or window change fits a lock state or a device change. Positions and path
 * indexes may differ after each listing, so a drive is found again by the identity key cut from
 * its description. The planning functions read no session state and only return what is to be
 * done. RememberSelection has to run while the old records are still in place, so that
 * RememberedDriveIsBack can compare the new ones with them.
 */
#include "client/drives/DriveSession.h"

#include <cstring>

std::string IdentityKey(const std::string& description) {
    // The description is a C text: whatever follows a zero character is not part of it.
    const std::string text(description.c_str());
    // substr throws when its offset lies beyond the end. A description of 30 characters passes and
    // gives a key of 8.
    if (text.size() <= kIdentityKeyOffset) {
        return {};
    }
    return text.substr(kIdentityKeyOffset, kIdentityKeyLength);
}

ListingKind KindOfListing(std::size_t recordCount) noexcept {
    if (recordCount == 0) {
        return ListingKind::NoDrive;
    }
    return recordCount >= 3 ? ListingKind::SeveralDrives : ListingKind::OneDrive;
}

StatusPage PageForState(SecurityState state) noexcept {
    switch (state) {
        case SecurityState::Locked:
            return {kPageLocked, false, 1, false};
        case SecurityState::Unlocked:
            return {kPageUnlocked, false, 0, true};
        case SecurityState::NoPassword:
            return {kPageNoPassword, false, 0, false};
        case SecurityState::UnrecognizedReply:
        case SecurityState::QueryFailed:
            break;
    }
    return {kPageNotice, true, -1, false};
}

// The unfinished reset counts only for a drive without password, where it leaves the reset page as
// the one that fits.
bool PageFitsState(int page, SecurityState state, bool unfinishedReset) noexcept {
    switch (state) {
        case SecurityState::Locked:
            return page == kPageLocked || page == kPageReset;
        case SecurityState::Unlocked:
            return page == kPageUnlocked || page == kPageChangePassword || page == kPageRemovePassword;
        case SecurityState::NoPassword:
            // The conditional binds more loosely than ||, so both page tests after the colon
            // belong to the case without an unfinished reset.
            return unfinishedReset ? page == kPageReset : page == kPageNoPassword || page == kPageSetPassword;
        case SecurityState::UnrecognizedReply:
        case SecurityState::QueryFailed:
            break;
    }
    return page == kPageNotice;
}

// When nothing was listed before, the new record count plays no part in the plan.
DeviceChangePlan PlanRemoval(bool hadRecords, std::size_t recordCount, bool resetBusy) noexcept {
    DeviceChangePlan plan;
    if (!hadRecords) {
        // Nothing was listed: the remembered drive is forgotten, unless a reset waits for it.
        if (!resetBusy) {
            plan.view = DeviceChangePlan::View::NoDeviceTexts;
            plan.forgetRemembered = true;
        }
        plan.enableRemoveButton = true;
        return plan;
    }
    switch (KindOfListing(recordCount)) {
        case ListingKind::NoDrive:
            plan.view = resetBusy ? DeviceChangePlan::View::Unchanged : DeviceChangePlan::View::NoDeviceTexts;
            plan.enableRemoveButton = true;
            break;
        case ListingKind::SeveralDrives:
            // The notice shows even while a reset runs, and the handling ends there.
            plan.view = DeviceChangePlan::View::SeveralDrives;
            break;
        case ListingKind::OneDrive:
            plan.view = DeviceChangePlan::View::DriveFound;
            plan.refreshDrive = !resetBusy;
            plan.enableRemoveButton = true;
            break;
    }
    return plan;
}

// A running reset holds back the refresh, but with one drive found the remembered row is still
// selected.
DeviceChangePlan PlanArrival(std::size_t recordCount, bool resetBusy) noexcept {
    DeviceChangePlan plan;
    switch (KindOfListing(recordCount)) {
        case ListingKind::NoDrive:
            plan.view = resetBusy ? DeviceChangePlan::View::Unchanged : DeviceChangePlan::View::NotFound;
            break;
        case ListingKind::SeveralDrives:
            plan.view = DeviceChangePlan::View::SeveralDrives;
            break;
        case ListingKind::OneDrive:
            plan.view = DeviceChangePlan::View::DriveFound;
            plan.selectRememberedRow = true;
            plan.refreshDrive = !resetBusy;
            break;
    }
    return plan;
}

const DriveRecord* DriveSession::RecordAt(int row) const noexcept {
    if (row < 0 || static_cast<std::size_t>(row) >= records.size()) {
        return nullptr;
    }
    return &records[static_cast<std::size_t>(row)];
}

// Goes through the row's key because row and record numbers can differ: when the first record is
// not listed, row 0 stands for record 1.
bool DriveSession::SelectRow(std::uintptr_t tag) {
    if (tag >= rowKeys.size()) {
        return false;
    }
    return SelectKey(rowKeys[tag]);
}

bool DriveSession::SelectKey(const std::string& key) {
    // Every description too short for a key yields an empty one, so an empty key would match an
    // unrelated record.
    if (key.empty()) {
        return false;
    }
    for (std::size_t position = 0; position < records.size(); ++position) {
        if (IdentityKey(records[position].description) == key) {
            return SelectPosition(position);
        }
    }
    return false;
}

// Sets row, path index and key together, so that all three name the same record.
bool DriveSession::SelectPosition(std::size_t position) {
    if (position >= records.size()) {
        return false;
    }
    selectedRow = static_cast<int>(position);
    selectedDrive = records[position].index;
    selectedKey = IdentityKey(records[position].description);
    return true;
}

void DriveSession::FollowSelection() {
    // The order matters: the first record is taken only when the key is not found. If both fail,
    // selectedKey keeps its value, so a later listing can still find the drive.
    if (SelectKey(selectedKey) || SelectPosition(0)) {
        return;
    }
    selectedDrive = -1;
    selectedRow = 0;
}

void DriveSession::RememberSelection() {
    const DriveRecord* record = RecordAt(selectedRow);
    const std::string key = record != nullptr ? IdentityKey(record->description) : std::string();
    rememberedRow = selectedRow;
    std::memset(rememberedKey, 0, sizeof rememberedKey);
    // Copies at most 41 bytes, so the last byte cleared above always ends the text. A key has at
    // most 12 characters and fits whole.
    std::memcpy(rememberedKey, key.data(), key.size() < sizeof rememberedKey ? key.size() : sizeof rememberedKey - 1);
}

// Only the key is cleared; rememberedRow keeps its number.
void DriveSession::ForgetRemembered() noexcept {
    std::memset(rememberedKey, 0, sizeof rememberedKey);
}

// Looks at the remembered row alone: the drive listed only at another position does not count as
// back.
bool DriveSession::RememberedDriveIsBack() const {
    const DriveRecord* record = RecordAt(rememberedRow);
    if (record == nullptr) {
        return false;
    }
    return IdentityKey(record->description) == std::string(rememberedKey);
}
