#pragma once
// Writing the suite's events (common/AuditEvents.h) to the system's Application log, under the
// suite's event source, with the account and the program that acted.
//
// Writing an event never changes what an action does: a log that cannot be written (no source,
// a full log, a system that keeps none) leaves the action as it was, without a word.

#include "common/AuditEvents.h"

#include <string>
#include <string_view>

namespace audit {

// Where events go; tests record them instead.
class EventLog {
public:
    virtual ~EventLog() = default;
    // `subject` is %1 of the event's text, `detail` %4 (see AuditEvents.h).
    virtual void Write(EventId id, std::wstring_view subject, std::wstring_view detail = {}) const = 0;
};

// The Application log of this computer; %2 and %3 are this process's account and program.
class SystemEventLog final : public EventLog {
public:
    void Write(EventId id, std::wstring_view subject, std::wstring_view detail = {}) const override;
};

// The process's one system log.
[[nodiscard]] const EventLog& ProcessEventLog();

// A drive's identity key as an event shows it. The key is text the drive supplies: letters,
// digits and "-_." stay, every other byte (a percent sign the Event Viewer would expand, a line
// end, characters of another code page) is written "\xNN", and no more than the longest key of
// ours is shown.
[[nodiscard]] std::wstring DriveKeyText(std::string_view identityKey);

// "DOMAIN\name" of the account this process runs as; its SID in text form when no name is found.
[[nodiscard]] std::wstring ProcessAccountName();

}  // namespace audit
