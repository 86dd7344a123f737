#pragma once
// The folders that stand for a drive's volumes: <state>\drives\<SERIAL>\disk and ...\cd. While
// the drive is locked its disk folder is renamed to "disk.locked", so the drive letter that
// points at "disk" leads nowhere and nothing on the volume can be read.

#include <string>

namespace jmsim {

class VolumeFolders {
public:
    VolumeFolders(const std::wstring& stateFolder, const std::string& serial);

    [[nodiscard]] const std::wstring& driveFolder() const noexcept { return driveFolder_; }
    [[nodiscard]] std::wstring diskFolder() const { return driveFolder_ + L"\\disk"; }
    [[nodiscard]] std::wstring lockedDiskFolder() const { return driveFolder_ + L"\\disk.locked"; }
    [[nodiscard]] std::wstring cdFolder() const { return driveFolder_ + L"\\cd"; }
    [[nodiscard]] std::wstring programFolder() const { return cdFolder() + L"\\windows"; }

    // Creates the disk and CD folders (and the CD's folder "windows") when missing.
    [[nodiscard]] bool Create() const;

    // Renames the disk folder aside while locked and back otherwise.
    [[nodiscard]] bool ShowDisk(bool visible) const;

    // The disk folder as it is named now (hidden or not).
    [[nodiscard]] std::wstring CurrentDiskFolder() const;

    // Deletes everything inside the disk folder, then writes the label (none when empty).
    [[nodiscard]] bool EmptyDisk(const std::string& label) const;

    // Copies the suite's files found in `sourceFolder` into the CD's folder "windows".
    void CopyProgramFiles(const std::wstring& sourceFolder) const;

    // Deletes the drive's folders.
    void Remove() const;

private:
    std::wstring driveFolder_;
};

// Deletes every file and folder inside `folder` by handle (base/FolderTree.h), read-only ones
// included, keeping the folder itself. Links are removed as links where the system allows it and
// never followed, also when one is swapped in during the deletion or sits in a parent of
// `folder`. True when everything inside is gone.
[[nodiscard]] bool EmptyFolder(const std::wstring& folder);

// Copies a folder tree; false when something could not be copied.
[[nodiscard]] bool CopyFolderTree(const std::wstring& source, const std::wstring& destination);

}  // namespace jmsim
