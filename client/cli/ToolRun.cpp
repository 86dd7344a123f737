#include "client/cli/ToolRun.h"

#include "client/cli/JsonText.h"
#include "client/drives/TextConversion.h"

#include <vector>

std::wstring DriveName(const AttachedDrive& drive) {
    if (drive.letters.empty()) {
        return ToWide(drive.target.key);
    }
    std::wstring name;
    for (char letter : drive.letters) {
        name += name.empty() ? L"" : L" ";
        name += static_cast<wchar_t>(letter);
        name += L':';
    }
    return name;
}

bool ToolRun::IsTrusted(const AttachedDrive& drive) const {
    return trusted != nullptr && trusted->IsTrusted(drive.target.key);
}

std::string DriveJson(const AttachedDrive& drive, bool trusted, std::optional<bool> inUse) {
    std::vector<std::string> letters;
    for (char letter : drive.letters) {
        letters.emplace_back(1, letter);
    }
    JsonObject object;
    object.String("key", drive.target.key).Strings("letters", letters).String("state", StateName(drive.state));
    object.Bool("trusted", trusted);
    if (inUse) {
        object.Bool("inUse", *inUse);
    }
    if (drive.spaceKnown) {
        object.Number("totalBytes", drive.totalBytes).Number("freeBytes", drive.freeBytes);
    } else {
        object.Null("totalBytes").Null("freeBytes");
    }
    return object.Text();
}

ToolExit ToolRun::Finish(ToolExit code, const AttachedDrive* drive, std::wstring_view message,
                         const JsonObject& details) const {
    if (!message.empty()) {
        if (code == ToolExit::Success && !arguments.json) {
            console.Out(message);
        } else {
            console.Error(message);
        }
    }
    if (arguments.json) {
        JsonObject object;
        object.String("command", CommandName(arguments.command))
            .String("result", ExitName(code))
            .Number("exitCode", static_cast<int>(code));
        if (drive != nullptr) {
            object.Raw("drive", DriveJson(*drive, IsTrusted(*drive)));
        } else {
            object.Null("drive");
        }
        object.Fields(details);
        console.Out(ToWide(object.Text()));
    }
    return code;
}
