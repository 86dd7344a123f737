/*
 * Maps an emulator drive letter to a volume device by running a Unix shell script from under Wine,
 * and wraps the system's volumes so that a forced lock can be exercised. Map builds the script's
 * command line and the matching unmap command, and the destructor runs the latter. The wrappers
 * made by FilesOpenVolumes write their steps into one shared list, so the order of calls across
 * letters can be checked.
 */
#include "VolumeDevices.h"

#include "TestFiles.h"
#include "UnixLinks.h"
#include "base/Win32Handles.h"

#include <windows.h>

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// A shell command run with streams of its own: a Unix program started from this one would
// otherwise write into, and end, the test program's own output. One argument of /bin/sh, quoted
// by the rules Wine splits a command line with.
std::string Detached(const std::string& command) {
    // The redirections are added before escaping, so they land inside the -c argument and the
    // shell applies them: a quoted "/p/x.sh" goes in as \"/p/x.sh\".
    std::string escaped;
    for (const char c : command + " </dev/null >/dev/null 2>&1") {
        if (c == '"') {
            escaped += '\\';
        }
        escaped += c;
    }
    return "/bin/sh -c \"" + escaped + "\"";
}

}  // namespace

bool VolumeOpens(char letter) {
    // For 'X' this gives \\.\X: with no trailing backslash, which names the volume itself and not
    // its root folder.
    const std::wstring path = std::wstring(L"\\\\.\\") + static_cast<wchar_t>(letter) + L":";
    base::UniqueFileHandle volume(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                nullptr, OPEN_EXISTING, 0, nullptr));
    return volume.valid();
}

bool VolumeDevices::Map(char letter, std::string& skipReason) {
    skipReason.clear();
    const std::wstring prefix = EnvironmentValue(L"WINEPREFIX");
    const std::wstring source = EnvironmentValue(L"VELQUORA_SOURCE_DIR");
    if (prefix.empty() || source.empty()) {
        skipReason = "needs WINEPREFIX and VELQUORA_SOURCE_DIR (run through CTest under Wine)";
        return false;
    }
    const std::string stateUnix = testsupport::UnixPath(drives_.folder());
    const std::string prefixUnix = testsupport::UnixPath(prefix);
    const std::string script = testsupport::UnixPath(source + L"\\scripts\\map-drive-letters.sh");
    if (stateUnix.empty() || prefixUnix.empty() || script.empty()) {
        skipReason = "not running under Wine";
        return false;
    }
    const std::string command = "/bin/bash " + Quoted(script) + " --state-dir " + Quoted(stateUnix) +
                                " --no-cdrom --quiet";
    letter_ = letter;
    // Set before the script runs, so the destructor also undoes a mapping that failed halfway; the
    // early returns above leave it empty and nothing is unmapped.
    unmapCommand_ = Detached(command + " --unmap " + Quoted(prefixUnix));
    // The letter leads to the emulator's formatted disk (its label file) and its volume opens.
    const std::wstring label = std::wstring(1, static_cast<wchar_t>(letter)) + L":\\.windows-label";
    return testsupport::RunUnixToolUntil(Detached(command + " " + Quoted(prefixUnix)), [letter, label] {
        return ::GetFileAttributesW(label.c_str()) != INVALID_FILE_ATTRIBUTES && VolumeOpens(letter);
    });
}

VolumeDevices::~VolumeDevices() {
    if (unmapCommand_.empty()) {
        return;
    }
    const char letter = letter_;
    (void)testsupport::RunUnixToolUntil(unmapCommand_, [letter] { return !VolumeOpens(letter); });
}

namespace {

// Holds a reference to the owner's list, so it must not outlive the FilesOpenVolumes that made it.
class FilesOpenVolume final : public OpenVolume {
public:
    FilesOpenVolume(std::unique_ptr<OpenVolume> system, char letter, bool refuseFirstLock,
                    std::vector<std::string>& calls)
        : system_(std::move(system)), letter_(letter), refuseLock_(refuseFirstLock), calls_(calls) {}
    DWORD Lock() override {
        // Recorded before the refusal, so a refused lock and its retry show as two "lock X"
        // entries.
        Record("lock");
        if (refuseLock_) {
            refuseLock_ = false;
            return ERROR_ACCESS_DENIED;
        }
        return system_->Lock();
    }
    DWORD Flush() override {
        Record("flush");
        return system_->Flush();
    }
    DWORD Dismount() override {
        Record("dismount");
        return system_->Dismount();
    }

private:
    void Record(const char* step) { calls_.push_back(std::string(step) + " " + std::string(1, letter_)); }
    std::unique_ptr<OpenVolume> system_;
    char letter_;
    bool refuseLock_;
    std::vector<std::string>& calls_;
};

}  // namespace

DWORD FilesOpenVolumes::Open(char letter, std::unique_ptr<OpenVolume>& volume) {
    std::unique_ptr<OpenVolume> system;
    const DWORD error = system_.Open(letter, system);
    // A failed open leaves the letter unnoted, so the refusal is kept for the next open that
    // succeeds.
    if (error != ERROR_SUCCESS) {
        return error;
    }
    // Opening X twice gives true, then false: only the first volume opened for a letter refuses a
    // lock.
    const bool first = refused_.find(letter) == std::string::npos;
    refused_.push_back(letter);
    volume = std::make_unique<FilesOpenVolume>(std::move(system), letter, first, calls_);
    return ERROR_SUCCESS;
}
