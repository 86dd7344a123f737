#pragma once
// What a test under Wine does to files from the Unix side: symbolic links, which Wine lists as
// directory links (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT) and cannot remove
// through Win32, and mode bits, from which Wine makes a file's DACL.

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// The Unix path of a Windows path (Wine's wine_get_unix_file_name); empty outside Wine.
[[nodiscard]] std::string UnixPath(const std::wstring& windowsPath);

// Starts a Unix tool through Wine (it starts ELF programs too) and waits, at most 10 seconds,
// until `done` holds: the tool's end cannot be awaited through its handle under Wine.
[[nodiscard]] bool RunUnixToolUntil(const std::string& commandLine, const std::function<bool()>& done);

// Plants a symbolic link at `linkPath` to `target` (ln -s).
[[nodiscard]] bool PlantLink(const std::wstring& target, const std::wstring& linkPath);

// Removes a link planted so (rm -f), which Win32 cannot do under Wine.
[[nodiscard]] bool RemoveLinkThroughUnix(const std::wstring& linkPath);

// A test root with the links a test planted in it: Remove takes the links away through Unix
// first, then the root with everything in it, so that nothing a link points to is touched.
class LinkedTestRoot {
public:
    explicit LinkedTestRoot(std::wstring root) : root_(std::move(root)) {}
    ~LinkedTestRoot() { Remove(); }
    LinkedTestRoot(const LinkedTestRoot&) = delete;
    LinkedTestRoot& operator=(const LinkedTestRoot&) = delete;

    [[nodiscard]] const std::wstring& path() const noexcept { return root_; }
    // Plants a link at `linkPath` to `target`, remembered for Remove.
    [[nodiscard]] bool Link(const std::wstring& target, const std::wstring& linkPath);
    void Remove();

private:
    std::wstring root_;
    std::vector<std::wstring> links_;
};

// A folder whose mode lets everyone write (0777), from which Wine makes a DACL that gives
// Everyone write: it stands for a folder another user made or may change, since Wine keeps no
// owners. Group and others lose write again when the object goes.
class WorldWritableFolder {
public:
    explicit WorldWritableFolder(std::wstring folder) : folder_(std::move(folder)) {}
    ~WorldWritableFolder() { Restore(); }
    WorldWritableFolder(const WorldWritableFolder&) = delete;
    WorldWritableFolder& operator=(const WorldWritableFolder&) = delete;

    // True once the folder's DACL shows the new mode; false outside Wine.
    [[nodiscard]] bool Open();
    void Restore();

private:
    std::wstring folder_;
    std::wstring writable_;  // the folder's SDDL while others may write, empty while not opened
};

}  // namespace testsupport
