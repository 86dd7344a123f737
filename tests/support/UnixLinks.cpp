/*
 * Changes files from the Unix side by running /bin tools on translated paths, and judges each tool
 * by its effect on the file system instead of its exit code. Paths go through UnixPath first, and
 * an empty result stops planting, removing or opening before any tool starts. The two classes keep
 * what they must undo, the planted links or the opened folder's SDDL, and their destructors undo
 * it.
 */
#include "UnixLinks.h"

#include "ScriptedSecurity.h"
#include "TestProcesses.h"
#include "TestText.h"

#include "base/FolderTree.h"

#include <windows.h>

namespace testsupport {
namespace {

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

std::string UnixPath(const std::wstring& windowsPath) {
    using Convert = char*(__cdecl*)(const wchar_t*);
    // Looked up at run time because Windows' own kernel32 lacks this export; a direct import would
    // keep the program from loading there.
    auto convert = reinterpret_cast<Convert>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (convert == nullptr) {
        return {};
    }
    char* unixPath = convert(windowsPath.c_str());
    if (unixPath == nullptr) {
        return {};
    }
    // Copied before the buffer, which the caller has to release, goes back to the process heap.
    std::string result = unixPath;
    ::HeapFree(::GetProcessHeap(), 0, unixPath);
    return result;
}

bool RunUnixToolUntil(const std::string& commandLine, const std::function<bool()>& done) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::wstring line = Wide(commandLine);
    if (!CreateProcessPatiently(nullptr, line.data(), false, 0, &startup, &process)) {
        return false;
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    // 200 rounds of 50 ms make the 10 seconds. The condition is asked before the first sleep, and
    // a tool that fails shows only as this wait running out.
    for (int i = 0; i < 200; ++i) {
        if (done()) {
            return true;
        }
        ::Sleep(50);
    }
    return false;
}

bool PlantLink(const std::wstring& target, const std::wstring& linkPath) {
    const std::string unixTarget = UnixPath(target);
    const std::string unixLink = UnixPath(linkPath);
    if (unixTarget.empty() || unixLink.empty()) {
        return false;
    }
    return RunUnixToolUntil("/bin/ln -s " + Quoted(unixTarget) + " " + Quoted(unixLink), [&] {
        const DWORD attributes = ::GetFileAttributesW(linkPath.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    });
}

bool RemoveLinkThroughUnix(const std::wstring& linkPath) {
    const std::string unixLink = UnixPath(linkPath);
    if (unixLink.empty()) {
        return false;
    }
    return RunUnixToolUntil("/bin/rm -f " + Quoted(unixLink), [&] { return !Exists(linkPath); });
}

bool LinkedTestRoot::Link(const std::wstring& target, const std::wstring& linkPath) {
    if (!PlantLink(target, linkPath)) {
        return false;
    }
    links_.push_back(linkPath);
    return true;
}

void LinkedTestRoot::Remove() {
    for (const std::wstring& link : links_) {
        (void)RemoveLinkThroughUnix(link);
    }
    // Emptied so that the destructor, after an explicit Remove, does not start the tool again for
    // links already handled.
    links_.clear();
    base::FolderTreeOptions options;
    options.clearReadOnly = true;
    (void)base::RemoveFolderTree(root_, options);
}

bool WorldWritableFolder::Open() {
    const std::string unixFolder = UnixPath(folder_);
    // Taken before chmod, since a differing SDDL is the only sign that it worked: a folder that
    // already has mode 0777 would wait the full time and give false.
    const std::wstring before = SystemSddlOf(folder_);
    if (unixFolder.empty() || before.empty()) {
        return false;
    }
    if (!RunUnixToolUntil("/bin/chmod 0777 " + Quoted(unixFolder), [&] { return SystemSddlOf(folder_) != before; })) {
        return false;
    }
    writable_ = SystemSddlOf(folder_);
    return true;
}

// Does nothing unless Open succeeded, and clearing the text at the end makes a second call
// harmless.
void WorldWritableFolder::Restore() {
    if (writable_.empty()) {
        return;
    }
    (void)RunUnixToolUntil("/bin/chmod go-w " + Quoted(UnixPath(folder_)),
                           [&] { return SystemSddlOf(folder_) != writable_; });
    writable_.clear();
}

}  // namespace testsupport
