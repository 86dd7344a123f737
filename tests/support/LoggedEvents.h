#pragma once
// The events the suite's programs write to the Application log, as a test sees them.
//
// Under Wine, ReportEventW keeps no log: it names the call on the debug channel "advapi" (as a
// fixme, with the event's type and id) and hands each string to the channel "eventlog" (trace,
// warn or err by the event's type), on the program's standard error. RunTracingEvents runs a
// program with both channels on; LoggedEvents reads the events back from its standard error.
// RecordedEvents is the in-process seam of the operations.

#include "TestProcesses.h"
#include "common/AuditLog.h"

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

struct LoggedEvent {
    DWORD id = 0;
    WORD type = 0;
    std::vector<std::wstring> strings;  // %1, %2, ... as written
};

// Whether events reach a program's standard error here: under Wine, not on Windows (whose log
// keeps them).
[[nodiscard]] bool EventsReachStandardError();

// Skips the test where the events cannot be read from standard error.
#define SKIP_UNLESS_EVENTS_READABLE()                                                             \
    do {                                                                                          \
        if (!testsupport::EventsReachStandardError()) {                                           \
            GTEST_SKIP() << "not under Wine: the events go to the system's log, not to standard error"; \
        }                                                                                         \
    } while (false)

// Every event in a program's standard error, in the order written.
[[nodiscard]] std::vector<LoggedEvent> LoggedEvents(const std::string& errors);

// The ids of `events`, in order.
[[nodiscard]] std::vector<audit::EventId> EventIds(const std::vector<LoggedEvent>& events);

// The events of `events` that hold `secret` in any string (compared without letter case).
[[nodiscard]] std::vector<LoggedEvent> EventsHolding(const std::vector<LoggedEvent>& events, std::string_view secret);

// Runs `program` (a full Windows path) with `arguments` and `standardInput` to its end with
// both channels on, and returns how it ended and what it printed (its standard error holds its
// events). Wine writes a program's debug output to the Unix standard error it inherits, whatever
// its Windows handles are, so the program is started from a Unix shell that redirects it.
[[nodiscard]] ProcessResult RunTracingEvents(const std::wstring& program, const std::vector<std::string>& arguments,
                                             const std::string& standardInput = {});

// An event log that keeps what is written, as the system log would receive it without the
// account and the program.
class RecordedEvents final : public audit::EventLog {
public:
    struct Entry {
        audit::EventId id;
        std::wstring subject;
        std::wstring detail;
    };
    void Write(audit::EventId id, std::wstring_view subject, std::wstring_view detail = {}) const override {
        entries_.push_back({id, std::wstring(subject), std::wstring(detail)});
    }
    [[nodiscard]] const std::vector<Entry>& entries() const noexcept { return entries_; }
    [[nodiscard]] std::vector<audit::EventId> ids() const {
        std::vector<audit::EventId> all;
        for (const Entry& entry : entries_) all.push_back(entry.id);
        return all;
    }
    void clear() noexcept { entries_.clear(); }

private:
    mutable std::vector<Entry> entries_;
};

}  // namespace testsupport
