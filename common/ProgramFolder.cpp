#include "common/ProgramFolder.h"

#include "base/FolderTree.h"
#include "base/SecurityDescriptor.h"
#include "common/SystemProgramData.h"

namespace program_folder {
namespace {

std::wstring ParentOf(const std::wstring& folder) {
    const std::size_t separator = folder.find_last_of(L'\\');
    // A separator before position 3 belongs to the drive, so a drive root never counts as a
    // parent: "C:\Data\V" gives "C:\Data", while "C:\Data" gives an empty string.
    return separator == std::wstring::npos || separator < 3 ? std::wstring() : folder.substr(0, separator);
}

FolderStatus Failed(DWORD error, const std::wstring& folder) { return FolderStatus{error, folder}; }

// The error a verdict that is not Ours stands for, when no step failed with one of its own.
DWORD ErrorOf(const base::FolderOwnership& found) {
    return found.error != ERROR_SUCCESS ? found.error : ERROR_INVALID_OWNER;
}

// The folders the rule works on, from `folder` = <root>\<vendor>\<program folder>.
struct FolderChain {
    std::wstring root;
    std::wstring vendor;
    std::wstring folder;
    // An empty root is the sign of a path with too few levels, because ParentOf passes emptiness
    // upwards.
    [[nodiscard]] bool complete() const noexcept { return !root.empty(); }
};

FolderChain ChainOf(std::wstring folder) {
    // Trailing backslashes would make ParentOf return the same folder again. "C:\Data\V\P\"
    // becomes "C:\Data\V\P", with vendor "C:\Data\V" and root "C:\Data"; "C:\V\P" has no root and
    // stays incomplete.
    while (folder.size() > 3 && folder.back() == L'\\') {
        folder.pop_back();
    }
    FolderChain chain;
    chain.vendor = ParentOf(folder);
    chain.root = chain.vendor.empty() ? std::wstring() : ParentOf(chain.vendor);
    chain.folder = std::move(folder);
    return chain;
}

// Keeps `folder` when it is ours, else removes what stands there and creates it with `descriptor`.
FolderStatus SecureOne(const FolderChain& chain, const std::wstring& folder, base::FolderExtent extent,
                       const base::TrustedOwners& trusted, PSECURITY_DESCRIPTOR descriptor,
                       FolderSecurityWriter& writer, base::SecurityReader& reader) {
    const base::FolderOwnership found = base::CheckFolderOwnership(chain.root, folder, extent, trusted, reader);
    if (found.ours()) {
        return {};
    }
    if (found.verdict != base::FolderVerdict::Missing) {
        base::FolderTreeOptions options;
        options.clearReadOnly = true;  // a planted read-only file goes like any other
        const base::FolderTreeResult removed = base::RemoveFolderTree(folder, options);
        // A link standing in the folder's place counts as gone only if no error came with that
        // outcome. Any other result stops here, before a folder is created over remains.
        const bool gone = removed.outcome == base::FolderTreeOutcome::Removed ||
                          (removed.outcome == base::FolderTreeOutcome::TopIsLink && removed.error == ERROR_SUCCESS);
        if (!gone) {
            return Failed(removed.error != ERROR_SUCCESS ? removed.error : ERROR_DIR_NOT_EMPTY, folder);
        }
    }
    const DWORD created = writer.Create(folder, descriptor);
    // Existing is not enough: the folder that appeared in between has to pass the same ownership
    // check, otherwise the creation error is reported.
    if (created == ERROR_ALREADY_EXISTS &&
        base::CheckFolderOwnership(chain.root, folder, extent, trusted, reader).ours()) {
        return {};  // another process of ours made it at the same moment
    }
    return created == ERROR_SUCCESS ? FolderStatus{} : Failed(created, folder);
}

}  // namespace

std::wstring ProgramFolderUnder(const std::wstring& programData) {
    // An empty base stays empty; appending to it would give a path that starts at the root of the
    // current drive.
    return programData.empty() ? std::wstring() : programData + L"\\" + kProgramFolderBelowRoot;
}

const std::wstring& ProgramFolder() {
    // Computed once per process, so an empty result is kept as well and later calls do not ask
    // again.
    static const std::wstring folder = ProgramFolderUnder(ProgramDataFolder());
    return folder;
}

DWORD SystemFolderSecurityWriter::Create(const std::wstring& folder, PSECURITY_DESCRIPTOR descriptor) {
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    // CreateDirectoryW makes only the last level of a path, so the parent must exist. The
    // descriptor applies from the moment of creation, leaving no interval with inherited rights.
    return ::CreateDirectoryW(folder.c_str(), &attributes) ? ERROR_SUCCESS : ::GetLastError();
}

FolderStatus SecureProgramFolder(const std::wstring& folder, FolderSecurityWriter& writer,
                                 base::SecurityReader& reader) {
    const FolderChain chain = ChainOf(folder);
    if (!chain.complete()) {
        return Failed(ERROR_BAD_PATHNAME, folder);
    }
    base::UniqueSecurityDescriptor descriptor;
    const DWORD built = base::DescriptorFromSddl(kFolderSddl, descriptor);
    if (built != ERROR_SUCCESS) {
        return Failed(built, folder);
    }
    const base::TrustedOwners trusted = base::ProbeTrustedOwners(chain.root, descriptor.get(), reader);
    // Nothing of ours goes where others may rename or delete it.
    const base::FolderOwnership root = base::CheckRootRights(chain.root, trusted, reader);
    if (!root.ours()) {
        return Failed(ErrorOf(root), root.entry);
    }
    // The vendor folder comes first because the program folder is created inside it. It is checked
    // alone, without its other contents, whereas the program folder is checked with its whole
    // tree.
    FolderStatus status = SecureOne(chain, chain.vendor, base::FolderExtent::FolderAlone, trusted, descriptor.get(),
                                    writer, reader);
    if (!status.ok()) {
        return status;
    }
    return SecureOne(chain, chain.folder, base::FolderExtent::WholeTree, trusted, descriptor.get(), writer, reader);
}

FolderStatus SecureProgramFolder(const std::wstring& folder, FolderSecurityWriter& writer) {
    base::SystemSecurityReader reader;
    return SecureProgramFolder(folder, writer, reader);
}

FolderStatus SecureProgramFolder(const std::wstring& folder) {
    SystemFolderSecurityWriter writer;
    return SecureProgramFolder(folder, writer);
}

FolderStatus SecureProgramFolder() { return SecureProgramFolder(ProgramFolder()); }

namespace {

constexpr int kChangingTreeLooks = 4;
constexpr DWORD kChangingTreePauseMs = 100;

// Whether the look met the tree changing under it: an entry listed and then gone, being deleted,
// or another than the one listed. What cannot be read for any other reason stays so.
bool SeenChanging(const base::FolderOwnership& found) noexcept {
    if (found.verdict != base::FolderVerdict::Unreadable) {
        return false;
    }
    switch (found.error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_ACCESS_DENIED:  // what opening an entry being deleted answers
        case base::kEntryChanged:
            return true;
        default:
            return false;
    }
}

base::FolderOwnership CheckProgramFolderOnce(const std::wstring& folder, base::SecurityReader& reader) {
    const FolderChain chain = ChainOf(folder);
    if (!chain.complete()) {
        return base::FolderOwnership{base::FolderVerdict::Unreadable, ERROR_BAD_PATHNAME, folder};
    }
    base::UniqueSecurityDescriptor descriptor;
    const DWORD built = base::DescriptorFromSddl(kFolderSddl, descriptor);
    if (built != ERROR_SUCCESS) {
        return base::FolderOwnership{base::FolderVerdict::Unreadable, built, folder};
    }
    const base::TrustedOwners trusted = base::ProbeTrustedOwners(chain.root, descriptor.get(), reader);
    base::FolderOwnership root = base::CheckRootRights(chain.root, trusted, reader);
    if (!root.ours()) {
        return root;
    }
    base::FolderOwnership vendor =
        base::CheckFolderOwnership(chain.root, chain.vendor, base::FolderExtent::FolderAlone, trusted, reader);
    if (!vendor.ours()) {
        return vendor;
    }
    return base::CheckFolderOwnership(chain.root, chain.folder, base::FolderExtent::WholeTree, trusted, reader);
}

}  // namespace

base::FolderOwnership CheckProgramFolder(const std::wstring& folder, base::SecurityReader& reader) {
    base::FolderOwnership found = CheckProgramFolderOnce(folder, reader);
    for (int look = 1; look < kChangingTreeLooks && SeenChanging(found); ++look) {
        ::Sleep(kChangingTreePauseMs);
        found = CheckProgramFolderOnce(folder, reader);
    }
    return found;
}

bool IsProgramFolderOurs(const std::wstring& folder, base::SecurityReader& reader) {
    return CheckProgramFolder(folder, reader).ours();
}

bool IsProgramFolderOurs(const std::wstring& folder) {
    base::SystemSecurityReader reader;
    return IsProgramFolderOurs(folder, reader);
}

bool IsProgramFolderOurs() { return IsProgramFolderOurs(ProgramFolder()); }

bool IsInProgramFolder(const std::wstring& programPath) {
    const std::wstring& programFolder = ProgramFolder();
    const std::size_t separator = programPath.find_last_of(L'\\');
    if (programFolder.empty() || separator == std::wstring::npos) {
        return false;
    }
    const std::wstring folder = programPath.substr(0, separator);
    // The parent must equal the program folder, so a file in a subfolder does not count: with
    // "C:\Data\V\P", "c:\data\v\p\a.exe" matches and "C:\Data\V\P\sub\a.exe" does not. The ordinal
    // comparison ignores case without depending on the user's language.
    return ::CompareStringOrdinal(folder.c_str(), static_cast<int>(folder.size()), programFolder.c_str(),
                                  static_cast<int>(programFolder.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace program_folder
