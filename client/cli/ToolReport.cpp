/*
 * Ends a run by writing the message, then, with --json, one object built from the same ToolEnd,
 * and hands back its exit code. Under --json the message moves to standard error even on success,
 * which keeps standard output parseable. SubjectName and NoSubject supply the name and empty value
 * for a run that has no drive to show.
 */
#include "client/cli/ToolReport.h"

#include "client/cli/JsonText.h"
#include "client/drives/TextConversion.h"

ToolExit ReportEnd(const ToolArguments& arguments, const ToolConsole& console, const ToolEnd& end,
                   std::wstring_view message, std::string_view subjectName, std::string_view subjectJson,
                   const JsonObject& details) {
    if (!message.empty()) {
        if (end.code == ToolExit::Success && !arguments.json) {
            console.Out(message);
        } else {
            console.Error(message);
        }
    }
    if (arguments.json) {
        // ReasonName gives null for ByCode, so it is resolved before the lookup.
        const ToolReason reason = end.reason == ToolReason::ByCode ? DefaultReason(end.code) : end.reason;
        JsonObject object;
        object.Number("schemaVersion", kJsonSchemaVersion);
        if (arguments.commandGiven) {
            object.String("command", CommandName(arguments.command));
        } else {
            // Without a known command the field keeps its default, Help; null avoids reporting
            // that help was asked for.
            object.Null("command");
        }
        object.String("result", ExitName(end.code)).Number("exitCode", static_cast<int>(end.code));
        if (const char* word = ReasonName(reason)) {
            object.String("reason", word);
        } else {
            object.Null("reason");
        }
        if (end.error != ERROR_SUCCESS) {
            object.Number("error", static_cast<std::int64_t>(end.error));
        } else {
            object.Null("error");
        }
        object.Raw(subjectName, subjectJson).Fields(details);
        console.Out(ToWide(object.Text()));
    }
    return end.code;
}

std::string_view SubjectName(const ToolArguments& arguments) noexcept {
    if (!arguments.commandGiven) {
        return "drive";
    }
    switch (arguments.command) {
        case ToolCommand::Status: return "drives";
        case ToolCommand::Trusted: return "copies";
        default: return "drive";
    }
}

std::string_view NoSubject(const ToolArguments& arguments) noexcept {
    return SubjectName(arguments) == "drive" ? "null" : "[]";
}
