#include "VolumeFolders.h"

#include "StateStore.h"

#include "base/FolderTree.h"
#include "base/Win32Handles.h"

#include <windows.h>

namespace jmsim {
namespace {

constexpr const wchar_t* kLabelFile = L"\\.windows-label";

// Files of the suite that the CD unit carries in its folder "windows".
constexpr const wchar_t* kProgramFiles[] = {L"VelquoraSSD.exe", L"VelquoraSSDServer.exe", L"VelquoraSSD_Clear.exe",
                                            L"VelquoraSSDLauncher.exe", L"JMUsbDll.dll"};

bool IsFolder(const std::wstring& path) {
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A volume folder with a drive letter of its own is the root of a volume as the system shows it
// (Wine reports a mapped drive's folder so): walked down from the system drive's root, it would
// look like a mount point and be refused. The folder is opened as a whole instead and checked
// from there down; the state folder above it is protected.
std::wstring OpenedAsAWhole(const std::wstring& folder) {
    const bool driveLetterPath = folder.size() >= 3 && folder[1] == L':' && folder[2] == L'\\';
    return driveLetterPath ? L"\\\\?\\" + folder : folder;
}

bool IsDotName(const wchar_t* name) {
    return (name[0] == L'.' && name[1] == L'\0') || (name[0] == L'.' && name[1] == L'.' && name[2] == L'\0');
}

}  // namespace

bool EmptyFolder(const std::wstring& folder) {
    base::FolderTreeOptions options;
    options.removeTopFolder = false;
    options.clearReadOnly = true;
    return base::RemoveFolderTree(OpenedAsAWhole(folder), options).outcome == base::FolderTreeOutcome::Removed;
}

bool CopyFolderTree(const std::wstring& source, const std::wstring& destination) {
    if (!CreateFolderTree(destination)) {
        return false;
    }
    WIN32_FIND_DATAW entry{};
    base::UniqueFindHandle find(::FindFirstFileW((source + L"\\*").c_str(), &entry));
    if (!find) {
        return false;
    }
    bool allCopied = true;
    do {
        if (IsDotName(entry.cFileName) || (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            continue;
        }
        std::wstring from = source + L"\\" + entry.cFileName;
        std::wstring to = destination + L"\\" + entry.cFileName;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            allCopied = CopyFolderTree(from, to) && allCopied;
        } else {
            allCopied = ::CopyFileW(from.c_str(), to.c_str(), FALSE) && allCopied;
        }
    } while (::FindNextFileW(find.get(), &entry));
    return allCopied;
}

VolumeFolders::VolumeFolders(const std::wstring& stateFolder, const std::string& serial)
    : driveFolder_(stateFolder + L"\\drives\\" + std::wstring(serial.begin(), serial.end())) {}

bool VolumeFolders::Create() const {
    if (!IsFolder(lockedDiskFolder()) && !CreateFolderTree(diskFolder())) {
        return false;
    }
    return CreateFolderTree(programFolder());
}

std::wstring VolumeFolders::CurrentDiskFolder() const {
    return IsFolder(lockedDiskFolder()) ? lockedDiskFolder() : diskFolder();
}

bool VolumeFolders::ShowDisk(bool visible) const {
    std::wstring shown = diskFolder();
    std::wstring hidden = lockedDiskFolder();
    const std::wstring& from = visible ? hidden : shown;
    const std::wstring& to = visible ? shown : hidden;
    if (!IsFolder(from)) {
        return IsFolder(to) || CreateFolderTree(to);
    }
    if (IsFolder(to)) {
        // Both exist (someone recreated one by hand): keep the data of the renamed one.
        if (!EmptyFolder(to) || !::RemoveDirectoryW(to.c_str())) {
            return false;
        }
    }
    return ::MoveFileExW(from.c_str(), to.c_str(), 0) != FALSE;
}

bool VolumeFolders::EmptyDisk(const std::string& label) const {
    std::wstring folder = CurrentDiskFolder();
    if (!CreateFolderTree(folder) || !EmptyFolder(folder)) {
        return false;
    }
    if (label.empty()) {
        return true;
    }
    base::UniqueFileHandle file(::CreateFileW((folder + kLabelFile).c_str(), GENERIC_WRITE, 0, nullptr,
                                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        return false;
    }
    DWORD written = 0;
    return ::WriteFile(file.get(), label.data(), static_cast<DWORD>(label.size()), &written, nullptr) &&
           written == label.size();
}

void VolumeFolders::CopyProgramFiles(const std::wstring& sourceFolder) const {
    // What is missing beside the tool is simply not carried; the CD keeps what it can get.
    for (const wchar_t* name : kProgramFiles) {
        std::wstring from = sourceFolder + L"\\" + name;
        if (::GetFileAttributesW(from.c_str()) != INVALID_FILE_ATTRIBUTES) {
            (void)::CopyFileW(from.c_str(), (programFolder() + L"\\" + name).c_str(), FALSE);
        }
    }
    if (IsFolder(sourceFolder + L"\\skin")) {
        (void)CopyFolderTree(sourceFolder + L"\\skin", programFolder() + L"\\skin");
    }
}

void VolumeFolders::Remove() const {
    base::FolderTreeOptions options;
    options.clearReadOnly = true;
    (void)base::RemoveFolderTree(driveFolder_, options);  // what stays is left to the next removal
}

}  // namespace jmsim
