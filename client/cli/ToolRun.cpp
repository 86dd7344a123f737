/*
 * Builds a drive's name and JSON object and ends a command with them. Finish turns the drive into
 * a subject string and passes it to ReportEnd with the code, reason and error; DriveJson in turn
 * reads the volumes and writes each through VolumeJson. Space, file system and label are written
 * as null when they are not known, so a script finds the same fields either way, whereas inUse is
 * left out.
 */
#include "client/cli/ToolRun.h"

#include "client/cli/JsonText.h"
#include "client/cli/ToolReport.h"
#include "client/drives/DriveVolumes.h"
#include "client/drives/TextConversion.h"

#include <vector>

std::wstring DriveName(const AttachedDrive& drive) {
    const std::wstring key = ToWide(drive.target.key);
    if (drive.dataLetters.empty()) {
        return key;
    }
    // With several data letters only the first is shown.
    return std::wstring{static_cast<wchar_t>(drive.dataLetters.front()), L':'} + L" (" + key + L")";
}

bool ToolRun::IsTrusted(const AttachedDrive& drive) const {
    // A null store answers false without a lookup.
    return trusted != nullptr && trusted->IsTrusted(drive.target.key);
}

namespace {

std::string VolumeJson(const DriveVolume& volume) {
    JsonObject object;
    object.String("letter", std::string(1, volume.letter))
        .String("kind", volume.kind == VolumeKind::Data ? "data" : "cd")
        .Bool("mounted", volume.mounted);
    if (volume.mounted) {
        object.Text("fileSystem", volume.fileSystem).Text("label", volume.label);
    } else {
        object.Null("fileSystem").Null("label");
    }
    // Space is judged by its own flag, apart from `mounted`, so the two pairs of fields can be
    // null independently.
    if (volume.spaceKnown) {
        object.Number("totalBytes", static_cast<std::int64_t>(volume.totalBytes))
            .Number("freeBytes", static_cast<std::int64_t>(volume.freeBytes));
    } else {
        object.Null("totalBytes").Null("freeBytes");
    }
    return object.Text();
}

}  // namespace

std::string DriveJson(const AttachedDrive& drive, bool trusted, std::optional<bool> inUse) {
    std::vector<std::string> letters;
    for (char letter : drive.letters) {
        letters.emplace_back(1, letter);
    }
    JsonObject object;
    object.String("key", drive.target.key).Strings("letters", letters).String("state", StateName(drive.state));
    object.Bool("trusted", trusted);
    // An absent field means that nobody asked, which differs from false; Finish passes no value,
    // so its object has no inUse.
    if (inUse) {
        object.Bool("inUse", *inUse);
    }
    if (drive.spaceKnown) {
        object.Number("totalBytes", drive.totalBytes).Number("freeBytes", drive.freeBytes);
    } else {
        object.Null("totalBytes").Null("freeBytes");
    }
    std::vector<std::string> volumes;
    for (const DriveVolume& volume : ReadDriveVolumes(drive)) {
        volumes.push_back(VolumeJson(volume));
    }
    object.Raw("volumes", JsonList(volumes));
    return object.Text();
}

ToolExit ToolRun::Finish(ToolExit code, const AttachedDrive* drive, std::wstring_view message, ToolReason reason,
                         DWORD error, const JsonObject& details) const {
    // Only the JSON form shows the drive: its volumes are read for it alone.
    const std::string subject =
        arguments.json && drive != nullptr ? DriveJson(*drive, IsTrusted(*drive)) : std::string("null");
    return ReportEnd(arguments, console, ToolEnd{code, reason, error}, message, "drive", subject, details);
}
