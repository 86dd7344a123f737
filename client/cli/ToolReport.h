#pragma once
// How every run of the tool ends, whatever ends it (a usage error, missing rights, the drive's
// answer): a text for a person and, with --json, exactly one JSON object on standard output.

#include "client/cli/JsonText.h"
#include "client/cli/ToolArguments.h"
#include "client/cli/ToolConsole.h"
#include "client/cli/ToolExit.h"
#include "client/cli/ToolReason.h"

#include <windows.h>

#include <string_view>

// The JSON form's version: raised when a field changes its meaning or goes, not when one is added.
inline constexpr int kJsonSchemaVersion = 1;

struct ToolEnd {
    ToolExit code = ToolExit::Success;
    ToolReason reason = ToolReason::ByCode;
    DWORD error = ERROR_SUCCESS;  // the system's or the bridge library's detail, when there is one
};

// Says `message` (a success on standard output when there is no JSON, anything else on standard
// error) and, with --json, prints the object: schemaVersion, command, result, exitCode, reason,
// error, then `subjectName` ("drive", "drives" or "copies") with `subjectJson`, a value already
// written, then the fields of `details` that the command adds. Answers the exit code.
ToolExit ReportEnd(const ToolArguments& arguments, const ToolConsole& console, const ToolEnd& end,
                   std::wstring_view message, std::string_view subjectName, std::string_view subjectJson,
                   const JsonObject& details = JsonObject());

// The subject a command names when it ends before it found a drive: "drive": null, for status
// "drives": [], for trusted "copies": [].
[[nodiscard]] std::string_view SubjectName(const ToolArguments& arguments) noexcept;
[[nodiscard]] std::string_view NoSubject(const ToolArguments& arguments) noexcept;
