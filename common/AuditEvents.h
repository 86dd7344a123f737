#pragma once
// The suite's events in the system's Application log: one table of every event the programs
// write, with its stable id, its type and its English text. The message table the Event Viewer
// reads them with (service/EventMessages.mc, compiled into VelquoraSSDServer.exe in the seven
// languages of the client) holds exactly these ids with these texts; a test proves it.
//
// Every event has the same insertion strings: %1 what it is about (a drive's identity key, the
// drive letters a set-up came from, the service's name), %2 the account the program runs as, %3
// the program, %4 a detail (a path, a file name) or nothing. Never a password nor anything made
// from one.

#include <windows.h>

#include <array>

namespace audit {

// The event source under HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application.
inline constexpr const wchar_t* kEventSource = L"VelquoraSSD";

// A message id as the message compiler makes it: the severity in the top two bits, the number the
// Event Viewer shows in the low sixteen.
enum class EventId : DWORD {
    UnlockedTyped = 0x40000064,               // 100
    UnlockTypedRefused = 0x80000065,          // 101
    UnlockedAutomatically = 0x40000066,       // 102
    UnlockAutomaticRefused = 0x80000067,      // 103
    LockedByHand = 0x4000006E,                // 110
    LockedAutomatically = 0x4000006F,         // 111
    LockRefusedInUse = 0x80000070,            // 112
    AutomaticLockRefusedInUse = 0x80000071,   // 113
    PasswordSet = 0x40000078,                 // 120
    PasswordChanged = 0x40000079,             // 121
    PasswordRemoved = 0x4000007A,             // 122
    ResetStarted = 0x80000082,                // 130
    ResetFinished = 0x40000083,               // 131
    ResetUnfinished = 0xC0000084,             // 132
    StoredCopyMade = 0x4000008C,              // 140
    StoredCopyForgotten = 0x4000008D,         // 141
    RefusedByPolicy = 0x80000096,             // 150
    StoredCopiesVoidedByPolicy = 0x80000097,  // 151
    ServiceInstalled = 0x400000C8,            // 200
    ServiceStarted = 0x400000C9,              // 201
    SetupFileRefused = 0xC00000D2,            // 210
};

struct EventDefinition {
    EventId id;
    WORD type;             // EVENTLOG_INFORMATION_TYPE, _WARNING_TYPE or _ERROR_TYPE
    const char* name;      // the message table's symbolic name
    const wchar_t* text;   // English, as the message table has it
};

inline constexpr std::array<EventDefinition, 21> kEvents{{
    {EventId::UnlockedTyped, EVENTLOG_INFORMATION_TYPE, "MSG_UNLOCKED_TYPED",
     L"The drive %1 was unlocked with a typed password (account %2, program %3)."},
    {EventId::UnlockTypedRefused, EVENTLOG_WARNING_TYPE, "MSG_UNLOCK_TYPED_REFUSED",
     L"The drive %1 refused a typed password and stays locked (account %2, program %3)."},
    {EventId::UnlockedAutomatically, EVENTLOG_INFORMATION_TYPE, "MSG_UNLOCKED_AUTOMATICALLY",
     L"The drive %1 was unlocked automatically with the password kept on this computer (account %2, program %3)."},
    {EventId::UnlockAutomaticRefused, EVENTLOG_WARNING_TYPE, "MSG_UNLOCK_AUTOMATIC_REFUSED",
     L"The drive %1 refused the password kept on this computer and stays locked (account %2, program %3)."},
    {EventId::LockedByHand, EVENTLOG_INFORMATION_TYPE, "MSG_LOCKED_BY_HAND",
     L"The drive %1 was locked (account %2, program %3)."},
    {EventId::LockedAutomatically, EVENTLOG_INFORMATION_TYPE, "MSG_LOCKED_AUTOMATICALLY",
     L"The drive %1 was locked automatically (account %2, program %3)."},
    {EventId::LockRefusedInUse, EVENTLOG_WARNING_TYPE, "MSG_LOCK_REFUSED_IN_USE",
     L"The drive %1 was not locked: a program holds files open on it, and it stays unlocked (account %2, program %3)."},
    {EventId::AutomaticLockRefusedInUse, EVENTLOG_WARNING_TYPE, "MSG_AUTOMATIC_LOCK_REFUSED_IN_USE",
     L"The drive %1 was not locked automatically: a program holds files open on it, and it stays unlocked "
     L"(account %2, program %3)."},
    {EventId::PasswordSet, EVENTLOG_INFORMATION_TYPE, "MSG_PASSWORD_SET",
     L"A password was set on the drive %1 (account %2, program %3)."},
    {EventId::PasswordChanged, EVENTLOG_INFORMATION_TYPE, "MSG_PASSWORD_CHANGED",
     L"The password of the drive %1 was changed (account %2, program %3)."},
    {EventId::PasswordRemoved, EVENTLOG_INFORMATION_TYPE, "MSG_PASSWORD_REMOVED",
     L"The password of the drive %1 was removed; its data can be read without a password (account %2, program %3)."},
    {EventId::ResetStarted, EVENTLOG_WARNING_TYPE, "MSG_RESET_STARTED",
     L"A reset of the drive %1 started: its password and all its data are being erased (account %2, program %3)."},
    {EventId::ResetFinished, EVENTLOG_INFORMATION_TYPE, "MSG_RESET_FINISHED",
     L"The reset of the drive %1 finished: it has an empty volume and no password (account %2, program %3)."},
    {EventId::ResetUnfinished, EVENTLOG_ERROR_TYPE, "MSG_RESET_UNFINISHED",
     L"The drive %1 was erased by a reset, but its new volume was not made (account %2, program %3)."},
    {EventId::StoredCopyMade, EVENTLOG_INFORMATION_TYPE, "MSG_STORED_COPY_MADE",
     L"The password of the drive %1 is now kept on this computer to unlock it automatically (account %2, "
     L"program %3)."},
    {EventId::StoredCopyForgotten, EVENTLOG_INFORMATION_TYPE, "MSG_STORED_COPY_FORGOTTEN",
     L"The password of the drive %1 is no longer kept on this computer (account %2, program %3)."},
    {EventId::RefusedByPolicy, EVENTLOG_WARNING_TYPE, "MSG_REFUSED_BY_POLICY",
     L"An action on the drive %1 was refused: the organisation's policy %4 does not allow it (account %2, "
     L"program %3)."},
    {EventId::StoredCopiesVoidedByPolicy, EVENTLOG_WARNING_TYPE, "MSG_STORED_COPIES_VOIDED_BY_POLICY",
     L"The organisation's policy %4 does not allow passwords kept on this computer: the service %1 made every "
     L"account's kept password unusable (account %2, program %3)."},
    {EventId::ServiceInstalled, EVENTLOG_INFORMATION_TYPE, "MSG_SERVICE_INSTALLED",
     L"The service %1 was installed to run %4 (account %2, program %3)."},
    {EventId::ServiceStarted, EVENTLOG_INFORMATION_TYPE, "MSG_SERVICE_STARTED",
     L"The service %1 was started (account %2, program %3)."},
    {EventId::SetupFileRefused, EVENTLOG_ERROR_TYPE, "MSG_SETUP_FILE_REFUSED",
     L"A set-up from the drive %1 was refused: its file %4 is not one built with this suite, and nothing was "
     L"copied (account %2, program %3)."},
}};

// The table's entry for `id`; null for an id that is not in it.
[[nodiscard]] constexpr const EventDefinition* FindEvent(EventId id) noexcept {
    for (const EventDefinition& event : kEvents) {
        if (event.id == id) {
            return &event;
        }
    }
    return nullptr;
}

// The number the Event Viewer shows.
[[nodiscard]] constexpr WORD ShownNumber(EventId id) noexcept { return static_cast<WORD>(static_cast<DWORD>(id) & 0xFFFF); }

}  // namespace audit
