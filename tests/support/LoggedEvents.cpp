#include "LoggedEvents.h"

#include "TestFolders.h"
#include "TestSupport.h"
#include "UnixLinks.h"

#include <algorithm>
#include <cwctype>
#include <map>
#include <sstream>

namespace testsupport {

namespace {

constexpr const char* kEventLine = ":fixme:advapi:ReportEventW (";
constexpr const char* kStringLine = ":eventlog:ReportEventW L\"";
constexpr const wchar_t* kTraceChannels = L"-all,+eventlog,fixme+advapi";

// A wide string as Wine's debugstr_w writes it, without its L"..." (escapes \\ \" \n \r \t and
// \xxxx for other characters outside printable ASCII).
std::wstring FromDebugString(std::string_view text) {
    std::wstring out;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c != '\\' || at + 1 >= text.size()) {
            out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
            continue;
        }
        const char next = text[++at];
        switch (next) {
            case 'n': out.push_back(L'\n'); break;
            case 'r': out.push_back(L'\r'); break;
            case 't': out.push_back(L'\t'); break;
            case '\\': out.push_back(L'\\'); break;
            case '"': out.push_back(L'"'); break;
            default:
                if (at + 4 <= text.size()) {
                    out.push_back(static_cast<wchar_t>(std::stoul(std::string(text.substr(at, 4)), nullptr, 16)));
                    at += 3;
                }
                break;
        }
    }
    return out;
}

// The fields of "(handle,0xTYPE,0xCATEGORY,0xID,sid,0xCOUNT,...": type, id and count.
bool ReadCall(std::string_view fields, LoggedEvent& event, std::size_t& count) {
    std::vector<std::string> parts;
    std::stringstream stream{std::string(fields)};
    for (std::string part; std::getline(stream, part, ',');) parts.push_back(part);
    if (parts.size() < 6) return false;
    try {
        event.type = static_cast<WORD>(std::stoul(parts[1], nullptr, 16));
        event.id = static_cast<DWORD>(std::stoul(parts[3], nullptr, 16));
        count = std::stoul(parts[5], nullptr, 16);
    } catch (...) {
        return false;
    }
    return true;
}

}  // namespace

bool EventsReachStandardError() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::vector<LoggedEvent> LoggedEvents(const std::string& errors) {
    std::vector<LoggedEvent> events;
    // Per thread: the event whose strings are still to come, and how many.
    std::map<std::string, std::pair<std::size_t, std::size_t>> open;  // thread -> (event, strings left)
    std::stringstream lines(errors);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string thread = line.substr(0, colon);
        if (line.compare(colon, std::char_traits<char>::length(kEventLine), kEventLine) == 0) {
            LoggedEvent event;
            std::size_t count = 0;
            const std::size_t start = colon + std::char_traits<char>::length(kEventLine);
            if (ReadCall(std::string_view(line).substr(start), event, count)) {
                events.push_back(event);
                if (count > 0) open[thread] = {events.size() - 1, count};
            }
            continue;
        }
        const std::size_t string = line.find(kStringLine);
        const auto pending = open.find(thread);
        if (string == std::string::npos || pending == open.end()) continue;
        const std::size_t start = string + std::char_traits<char>::length(kStringLine);
        const std::size_t end = line.rfind('"');
        if (end == std::string::npos || end < start) continue;
        events[pending->second.first].strings.push_back(FromDebugString(std::string_view(line).substr(start, end - start)));
        if (--pending->second.second == 0) open.erase(pending);
    }
    return events;
}

std::vector<audit::EventId> EventIds(const std::vector<LoggedEvent>& events) {
    std::vector<audit::EventId> ids;
    for (const LoggedEvent& event : events) ids.push_back(static_cast<audit::EventId>(event.id));
    return ids;
}

std::vector<LoggedEvent> EventsHolding(const std::vector<LoggedEvent>& events, std::string_view secret) {
    auto lower = [](std::wstring text) {
        std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towlower(c); });
        return text;
    };
    const std::wstring wanted = lower(std::wstring(secret.begin(), secret.end()));
    std::vector<LoggedEvent> holding;
    for (const LoggedEvent& event : events) {
        for (const std::wstring& text : event.strings) {
            if (lower(text).find(wanted) != std::wstring::npos) {
                holding.push_back(event);
                break;
            }
        }
    }
    return holding;
}

namespace {

std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

}  // namespace

ProcessResult RunTracingEvents(const std::wstring& program, const std::vector<std::string>& arguments,
                               const std::string& standardInput) {
    static int runs = 0;
    const std::wstring folder = TemporaryFolderFor(L"traced-run-" + std::to_wstring(++runs));
    DeleteFolderTree(folder);
    ProcessResult result;
    if (!MakeTestFolder(folder) || !WriteTestFile(folder + L"\\in", standardInput)) {
        result.errors = "the run's folder could not be made";
        return result;
    }
    const std::string unixFolder = UnixPath(folder);
    const std::string unixProgram = UnixPath(program);
    if (unixFolder.empty() || unixProgram.empty()) {
        result.errors = "no Unix path for the run (not under Wine)";
        return result;
    }
    std::string command = "WINEDEBUG=" + Narrow(kTraceChannels) + " \"${WINE64:-/usr/lib/wine/wine64}\" " +
                          ShellQuoted(unixProgram);
    for (const std::string& argument : arguments) command += " " + ShellQuoted(argument);
    const std::string in = ShellQuoted(unixFolder + "/in");
    const std::string out = ShellQuoted(unixFolder + "/out");
    const std::string err = ShellQuoted(unixFolder + "/err");
    const std::string code = ShellQuoted(unixFolder + "/code");
    // The code is written last and whole: once it is there, so is everything else.
    command += " <" + in + " >" + out + " 2>" + err + "; echo $? >" + code + ".part; mv " + code + ".part " + code;
    // Wine hands the Unix program its arguments as Windows splits a command line.
    std::wstring line = L"/bin/sh " + JoinArguments({"-c", command});
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessPatiently(nullptr, line.data(), false, 0, &startup, &process)) {
        result.errors = "the shell did not start: " + std::to_string(::GetLastError());
        return result;
    }
    // Under Wine the end of a Unix program cannot be awaited through its handle: its code file is.
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    const std::wstring codeFile = folder + L"\\code";
    if (!WaitFor([&] { return EntryExists(codeFile); }, kProgramEndsMs)) {
        result.exitCode = kProgramTimedOut;
    } else {
        result.exitCode = static_cast<DWORD>(std::stoul("0" + ReadTextFile(Narrow(codeFile))));
    }
    result.output = ReadTextFile(Narrow(folder + L"\\out"));
    result.errors = ReadTextFile(Narrow(folder + L"\\err"));
    DeleteFolderTree(folder);
    return result;
}

}  // namespace testsupport
