#include "base/FolderOwnership.h"

#include "base/FolderEntries.h"
#include "base/ScopeExit.h"
#include "base/Win32Handles.h"

#include <aclapi.h>
#include <sddl.h>

#include <cwchar>

namespace base {
namespace {

// Everything that changes a file or a folder, its entries, its rights or its owner.
constexpr ACCESS_MASK kChangingRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES |
                                        FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                                        GENERIC_ALL | MAXIMUM_ALLOWED;
// What lets someone rename or delete a root's entries, the root itself, or change its rights.
constexpr ACCESS_MASK kRootChangingRights =
    FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_ALL | MAXIMUM_ALLOWED;
// NT SERVICE\TrustedInstaller, which owns and may change the system's own folders.
constexpr const wchar_t* kTrustedInstallerSid = L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
// Deeper than any folder of ours: a tree this deep is not read to its end, so it is not ours.
constexpr int kDepthLimit = 64;

// Covers the plain, object and callback forms of denial; any type not named here is treated by the
// judging loops as one that allows.
bool IsDenyAce(BYTE type) {
    return type == ACCESS_DENIED_ACE_TYPE || type == ACCESS_DENIED_OBJECT_ACE_TYPE ||
           type == ACCESS_DENIED_CALLBACK_ACE_TYPE || type == ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE;
}

// The ACE types whose SID follows the mask directly.
bool HasPlainSid(BYTE type) { return type == ACCESS_ALLOWED_ACE_TYPE || type == ACCESS_ALLOWED_CALLBACK_ACE_TYPE; }

FolderOwnership Ours() { return FolderOwnership{FolderVerdict::Ours, ERROR_SUCCESS, std::wstring()}; }

// The error stays ERROR_SUCCESS when a verdict comes from what was read and not from a call that
// failed.
FolderOwnership Verdict(FolderVerdict verdict, const std::wstring& entry, DWORD error = ERROR_SUCCESS) {
    return FolderOwnership{verdict, error, entry};
}

// The handle is on what the listing showed. The volume is not compared: a folder that is the
// root of a drive letter reports that drive's serial under Wine, though it is the same folder.
bool SameEntry(const ListedEntry& listed, const EntryIdentity& identity) {
    // A listed id of 0 identifies nothing, so the entry is accepted here and the callers' link and
    // type checks have to do.
    return listed.fileId == 0 || identity.index == listed.fileId;
}

std::wstring WithoutTrailingSeparators(std::wstring path) {
    // The limit of 3 keeps "C:\" whole, as "C:" would mean the current folder on that drive.
    // "C:\data\\" becomes "C:\data".
    while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) {
        path.pop_back();
    }
    return path;
}

// The separator test keeps siblings out: for root "C:\data", "C:\data\app" has a backslash at
// index 7 and passes, while "C:\database" has a "b" there and fails. The comparison is ordinal and
// ignores case, so it does not depend on the user's locale. The length test comes first and keeps
// the index in range.
bool LaysBelow(const std::wstring& root, const std::wstring& folder) {
    return folder.size() > root.size() + 1 && folder[root.size()] == L'\\' &&
           ::CompareStringOrdinal(folder.c_str(), static_cast<int>(root.size()), root.c_str(),
                                  static_cast<int>(root.size()), TRUE) == CSTR_EQUAL;
}

// Expects a folder that LaysBelow accepted, so the first component starts one past the root's
// separator. With root "C:\data", the folder "C:\data\app\\bin" starts at 8 and yields "app" and
// "bin"; the empty piece between the doubled separators is dropped.
std::vector<std::wstring> ComponentsBelow(const std::wstring& root, const std::wstring& folder) {
    std::vector<std::wstring> components;
    std::size_t start = root.size() + 1;
    while (start < folder.size()) {
        std::size_t end = folder.find(L'\\', start);
        if (end == std::wstring::npos) {
            end = folder.size();
        }
        if (end > start) {
            components.push_back(folder.substr(start, end - start));
        }
        start = end + 1;
    }
    return components;
}

// Judges one folder and its descendants with a fixed trusted set and reader. Both are held by
// reference and must outlive the walk.
class OwnershipWalk {
public:
    OwnershipWalk(const TrustedOwners& trusted, SecurityReader& reader) noexcept : trusted_(trusted), reader_(reader) {}

    // Judges the descriptor of what `handle` is open on.
    FolderOwnership JudgeEntry(HANDLE handle, const std::wstring& path, bool ownFolder) {
        UniqueSecurityDescriptor descriptor;
        const DWORD error = reader_.Read(handle, path, descriptor);
        // A reader that reports success without a descriptor is a failure too. It gets an error of
        // its own, so that an Unreadable verdict from here never carries ERROR_SUCCESS.
        if (error != ERROR_SUCCESS || !descriptor) {
            return Verdict(FolderVerdict::Unreadable, path,
                           error != ERROR_SUCCESS ? error : ERROR_INVALID_SECURITY_DESCR);
        }
        const FolderVerdict verdict = JudgeDescriptor(descriptor.get(), trusted_, ownFolder);
        return verdict == FolderVerdict::Ours ? Ours() : Verdict(verdict, path);
    }

    // Judges every entry inside the folder `folder` is open on, at any depth.
    FolderOwnership JudgeContent(HANDLE folder, const std::wstring& path, int depth) {
        // The checked folder's content is depth 1, so folders down to depth 64 are listed and the
        // next level is refused. This also bounds the recursion and the handles open at once, as
        // each level keeps its entry's handle until the level below is done.
        if (depth > kDepthLimit) {
            return Verdict(FolderVerdict::Unreadable, path, ERROR_FILENAME_EXCED_RANGE);
        }
        std::vector<ListedEntry> entries;
        DWORD error = ERROR_SUCCESS;
        if (!ListEntries(folder, entries, error)) {
            return Verdict(FolderVerdict::Unreadable, path, error);
        }
        for (const ListedEntry& listed : entries) {
            const std::wstring entryPath = path + L"\\" + listed.name;
            // Decided from the listing before anything is opened, because an open may already land
            // on the link's target.
            if (listed.attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
                return Verdict(FolderVerdict::Link, entryPath);
            }
            const bool listedAsFolder = (listed.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            UniqueHandle entry;
            // READ_CONTROL is what reading the descriptor needs. The list and traverse rights are
            // added for folders only: on a file the same bits mean reading its data and executing
            // it.
            const NTSTATUS status = OpenEntryOf(
                folder, listed.name,
                READ_CONTROL | FILE_READ_ATTRIBUTES | (listedAsFolder ? FILE_LIST_DIRECTORY | FILE_TRAVERSE : 0), 0,
                entry);
            if (!NT_SUCCESS(status)) {
                return Verdict(FolderVerdict::Unreadable, entryPath, ErrorOfStatus(status));
            }
            EntryIdentity identity;
            if (!ReadIdentity(entry.get(), identity)) {
                return Verdict(FolderVerdict::Unreadable, entryPath, ::GetLastError());
            }
            // Catches an entry that became a link after it was listed.
            if (identity.attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
                return Verdict(FolderVerdict::Link, entryPath);
            }
            const bool isFolder = (identity.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            // The entry is opened by name, so another may have taken that name since the listing.
            // A different file id or a switch between file and folder ends the check instead of
            // judging the newcomer.
            if (!SameEntry(listed, identity) || isFolder != listedAsFolder) {
                return Verdict(FolderVerdict::Unreadable, entryPath, kEntryChanged);
            }
            // Entries inside may inherit their rights from the checked folder, so inherited ACEs
            // are allowed here; only the checked folder itself is held to having none.
            FolderOwnership judged = JudgeEntry(entry.get(), entryPath, false);
            if (!judged.ours()) {
                return judged;
            }
            if (isFolder) {
                // Descends through the handle just judged, not through the path, so the content
                // listed is that of the same folder.
                judged = JudgeContent(entry.get(), entryPath, depth + 1);
                if (!judged.ours()) {
                    return judged;
                }
            }
        }
        return Ours();
    }

private:
    const TrustedOwners& trusted_;
    SecurityReader& reader_;
};

// A name for the probe folder that no other process uses at this moment.
std::wstring ProbeName() {
    LARGE_INTEGER counter{};
    (void)::QueryPerformanceCounter(&counter);  // a zero count still leaves the process id
    wchar_t name[64] = {};
    // Process id and counter are in hexadecimal: process 4660 and counter 255 give the prefix
    // followed by "1234-ff".
    std::swprintf(name, 64, L"%ls%lx-%llx", kOwnerProbePrefix, static_cast<unsigned long>(::GetCurrentProcessId()),
                  static_cast<unsigned long long>(counter.QuadPart));
    return name;
}

}  // namespace

// Asks for owner and DACL only, the two parts the judging functions use. The single block the
// system allocates is handed to `descriptor`, which is emptied on failure.
DWORD SystemSecurityReader::Read(HANDLE handle, const std::wstring&, UniqueSecurityDescriptor& descriptor) {
    PSECURITY_DESCRIPTOR read = nullptr;
    const DWORD error =
        ::GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                          nullptr, nullptr, nullptr, &read);
    descriptor.reset(error == ERROR_SUCCESS ? read : nullptr);
    return error;
}

// The strict set every TrustedOwners starts from: the local system and the Administrators group.
TrustedOwners::TrustedOwners() {
    for (WELL_KNOWN_SID_TYPE type : {WinLocalSystemSid, WinBuiltinAdministratorsSid}) {
        BYTE sid[SECURITY_MAX_SID_SIZE] = {};
        DWORD size = sizeof sid;
        // A SID that cannot be made is left out, which makes later checks stricter, not looser.
        if (::CreateWellKnownSid(type, nullptr, sid, &size)) {
            sids_.emplace_back(sid, sid + size);
        }
    }
}

// Copies the SID's bytes, so the caller may free its own afterwards. Null, malformed and already
// present SIDs are ignored.
void TrustedOwners::Add(PSID sid) {
    if (sid == nullptr || !::IsValidSid(sid) || Contains(sid)) {
        return;
    }
    const auto* bytes = static_cast<const BYTE*>(sid);
    sids_.emplace_back(bytes, bytes + ::GetLengthSid(sid));
}

// Compares by value, not by pointer. A null or malformed SID is never trusted, so a descriptor
// without an owner fails the owner tests.
bool TrustedOwners::Contains(PSID sid) const noexcept {
    if (sid == nullptr || !::IsValidSid(sid)) {
        return false;
    }
    for (const std::vector<BYTE>& trusted : sids_) {
        if (::EqualSid(const_cast<BYTE*>(trusted.data()), sid)) {
            return true;
        }
    }
    return false;
}

// Who owns a new folder depends on the descriptor and on the process's token, so it is found out
// by making one under the root with the given descriptor. Each failure on the way returns the
// strict set unchanged.
TrustedOwners ProbeTrustedOwners(const std::wstring& root, PSECURITY_DESCRIPTOR descriptor, SecurityReader& reader) {
    TrustedOwners trusted;
    const std::wstring probe = root + L"\\" + ProbeName();
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    // Creation fails when the name exists, so a folder somebody else already placed there is never
    // used to extend the trust.
    if (!::CreateDirectoryW(probe.c_str(), &attributes)) {
        return trusted;  // a name taken or a root we may not write: the strict set
    }
    // DELETE is requested for the removal below and READ_CONTROL for reading the owner.
    UniqueFileHandle handle(::CreateFileW(probe.c_str(), READ_CONTROL | DELETE | FILE_READ_ATTRIBUTES, kShareAll,
                                          nullptr, OPEN_EXISTING,
                                          FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle) {
        (void)::RemoveDirectoryW(probe.c_str());  // ours, just made; nothing more to do if it stays
        return trusted;
    }
    // Declared after `handle` so that it runs before the handle closes, on every return from here
    // on; in the opposite order the deletion would be asked of a closed handle.
    ScopeExit remove([&] {
        FILE_DISPOSITION_INFO disposition{TRUE};
        // Removed when the handle closes; a probe that stays is an empty folder of ours.
        (void)::SetFileInformationByHandle(handle.get(), FileDispositionInfo, &disposition, sizeof disposition);
    });
    // The probe was opened by name after it was made, so what the handle is on is checked again; a
    // link or a file adds no owner.
    EntryIdentity identity;
    if (!ReadIdentity(handle.get(), identity) || (identity.attributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        (identity.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return trusted;
    }
    UniqueSecurityDescriptor read;
    if (reader.Read(handle.get(), probe, read) != ERROR_SUCCESS || !read) {
        return trusted;
    }
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    // `owner` points into the block `read` holds. Add copies it, so the set stays valid once that
    // block is freed.
    if (::GetSecurityDescriptorOwner(read.get(), &owner, &defaulted)) {
        trusted.Add(owner);
    }
    return trusted;
}

// The owner is judged first, since an owner can rewrite the DACL whatever it says now. Then the
// first ACE that fails a rule decides. A DACL that is present but has no entries grants nothing
// and so passes as Ours.
FolderVerdict JudgeDescriptor(PSECURITY_DESCRIPTOR descriptor, const TrustedOwners& trusted, bool ownFolder) {
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (!::GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) || !trusted.Contains(owner)) {
        return FolderVerdict::ForeignOwner;
    }
    BOOL present = FALSE;
    PACL dacl = nullptr;
    if (!::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) || !present || dacl == nullptr) {
        return FolderVerdict::ForeignWriter;  // no DACL: everyone may do everything
    }
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!::GetAce(dacl, i, &ace)) {
            return FolderVerdict::Unreadable;
        }
        const auto* header = static_cast<const ACE_HEADER*>(ace);
        // Tested before the ACE type, so even an inherited denial counts: for the checked folder,
        // any inherited entry shows that its rights still follow the parent's.
        if (ownFolder && (header->AceFlags & INHERITED_ACE)) {
            return FolderVerdict::InheritedEntry;
        }
        if (IsDenyAce(header->AceType)) {
            continue;  // takes rights away only
        }
        // Every ACE type holds its mask right after the header.
        const ACCESS_MASK mask = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(ace)->Mask;
        // Reading is open to everyone: FILE_GENERIC_READ, 0x120089, shares no bit with
        // kChangingRights. FILE_GENERIC_WRITE, 0x120116, leaves 0x116 and needs a trusted SID.
        // Inherit-only ACEs are not skipped here, because they become rights on entries created
        // inside.
        if ((mask & kChangingRights) == 0) {
            continue;
        }
        // An allowing ACE whose SID is not read here (object or compound ACEs) is trusted for no one.
        if (!HasPlainSid(header->AceType) ||
            !trusted.Contains(const_cast<DWORD*>(&reinterpret_cast<const ACCESS_ALLOWED_ACE*>(ace)->SidStart))) {
            return FolderVerdict::ForeignWriter;
        }
    }
    return FolderVerdict::Ours;
}

// Works on a copy, so TrustedInstaller is trusted for the root alone and not for the folders
// judged with the caller's set.
FolderVerdict JudgeRootDescriptor(PSECURITY_DESCRIPTOR descriptor, const TrustedOwners& givenTrusted) {
    TrustedOwners trusted = givenTrusted;
    PSID trustedInstaller = nullptr;
    // If the text cannot be converted, the installer account stays untrusted and a root it owns is
    // reported as foreign.
    if (::ConvertStringSidToSidW(kTrustedInstallerSid, &trustedInstaller)) {
        trusted.Add(trustedInstaller);
        ::LocalFree(trustedInstaller);
    }
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (!::GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) || !trusted.Contains(owner)) {
        return FolderVerdict::ForeignOwner;  // an owner may always rewrite the DACL
    }
    BOOL present = FALSE;
    PACL dacl = nullptr;
    if (!::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) || !present || dacl == nullptr) {
        return FolderVerdict::ForeignWriter;
    }
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!::GetAce(dacl, i, &ace)) {
            return FolderVerdict::Unreadable;
        }
        const auto* header = static_cast<const ACE_HEADER*>(ace);
        // An inherit-only ACE gives no right on the root itself, only on what is created in it.
        // Inherited ACEs are judged like the others.
        if (IsDenyAce(header->AceType) || (header->AceFlags & INHERIT_ONLY_ACE)) {
            continue;
        }
        const ACCESS_MASK mask = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(ace)->Mask;
        // Adding entries is tolerated on a root: a mask of 0x4, the right to create subfolders,
        // passes here but makes JudgeDescriptor answer ForeignWriter. What counts here is the
        // power to remove or rename what already exists, or to change rights.
        if ((mask & kRootChangingRights) == 0) {
            continue;
        }
        // The SID sits elsewhere in these ACE types, so reading it at SidStart would compare the
        // wrong bytes.
        if (!HasPlainSid(header->AceType)) {
            return FolderVerdict::ForeignWriter;
        }
        PSID sid = const_cast<DWORD*>(&reinterpret_cast<const ACCESS_ALLOWED_ACE*>(ace)->SidStart);
        // OWNER RIGHTS goes to the owner, trusted above; CREATOR OWNER on the root itself to nobody.
        if (!trusted.Contains(sid) && !::IsWellKnownSid(sid, WinCreatorOwnerRightsSid) &&
            !::IsWellKnownSid(sid, WinCreatorOwnerSid)) {
            return FolderVerdict::ForeignWriter;
        }
    }
    return FolderVerdict::Ours;
}

// Looks at the root alone, not at what it contains. An absent root is told apart from one that
// cannot be read, so a caller can treat the two differently.
FolderOwnership CheckRootRights(const std::wstring& givenRoot, const TrustedOwners& trusted, SecurityReader& reader) {
    const std::wstring root = WithoutTrailingSeparators(givenRoot);
    const DWORD attributes = ::GetFileAttributesW(root.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        return Verdict(error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FolderVerdict::Missing
                                                                                      : FolderVerdict::Unreadable,
                       root, error);
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        return Verdict(FolderVerdict::Link, root);
    }
    // From here on the type, link flag and descriptor all come from this one handle, so they
    // describe the same object even if the path is changed meanwhile.
    UniqueFileHandle handle(::CreateFileW(root.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                          nullptr));
    if (!handle) {
        return Verdict(FolderVerdict::Unreadable, root, ::GetLastError());
    }
    EntryIdentity identity;
    if (!ReadIdentity(handle.get(), identity)) {
        return Verdict(FolderVerdict::Unreadable, root, ::GetLastError());
    }
    if (identity.attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        return Verdict(FolderVerdict::Link, root);
    }
    if ((identity.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return Verdict(FolderVerdict::NotAFolder, root, ERROR_DIRECTORY);
    }
    UniqueSecurityDescriptor descriptor;
    const DWORD error = reader.Read(handle.get(), root, descriptor);
    if (error != ERROR_SUCCESS || !descriptor) {
        return Verdict(FolderVerdict::Unreadable, root, error != ERROR_SUCCESS ? error : ERROR_INVALID_SECURITY_DESCR);
    }
    const FolderVerdict verdict = JudgeRootDescriptor(descriptor.get(), trusted);
    return verdict == FolderVerdict::Ours ? Ours() : Verdict(verdict, root);
}

// Descriptors are read for the last component and, with WholeTree, for what is inside it. The root
// and the components between are checked for links, type and identity; the root's rights are
// judged by CheckRootRights.
FolderOwnership CheckFolderOwnership(const std::wstring& givenRoot, const std::wstring& givenFolder,
                                     FolderExtent extent, const TrustedOwners& trusted, SecurityReader& reader) {
    const std::wstring root = WithoutTrailingSeparators(givenRoot);
    const std::wstring folder = WithoutTrailingSeparators(givenFolder);
    // A folder equal to the root or outside it is refused before the disk is touched.
    if (!LaysBelow(root, folder)) {
        return Verdict(FolderVerdict::Unreadable, folder, ERROR_BAD_PATHNAME);
    }
    const std::vector<std::wstring> components = ComponentsBelow(root, folder);
    if (components.empty()) {
        return Verdict(FolderVerdict::Unreadable, folder, ERROR_BAD_PATHNAME);
    }

    // The root: the listing's view first (Wine shows a Unix link only there), then the handle's.
    const DWORD rootAttributes = ::GetFileAttributesW(root.c_str());
    if (rootAttributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        return Verdict(error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FolderVerdict::Missing
                                                                                      : FolderVerdict::Unreadable,
                       root, error);
    }
    if (rootAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        return Verdict(FolderVerdict::Link, root);
    }
    UniqueHandle current;
    {
        UniqueFileHandle opened(::CreateFileW(root.c_str(), kFolderWalkAccess, kShareAll, nullptr, OPEN_EXISTING,
                                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!opened) {
            return Verdict(FolderVerdict::Unreadable, root, ::GetLastError());
        }
        // Moved into a UniqueHandle so that `current` can hold the root first and then the folders
        // OpenEntryOf returns.
        current.reset(opened.release());
    }
    EntryIdentity identity;
    if (!ReadIdentity(current.get(), identity)) {
        return Verdict(FolderVerdict::Unreadable, root, ::GetLastError());
    }
    if (identity.attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        return Verdict(FolderVerdict::Link, root);
    }
    if ((identity.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return Verdict(FolderVerdict::NotAFolder, root);
    }

    std::wstring path = root;
    // For root "C:\data" and folder "C:\data\app\bin", the first pass finds and opens "app" in the
    // root's handle, the second "bin" in that of "app"; only the second has `last` set.
    for (std::size_t i = 0; i < components.size(); ++i) {
        const bool last = i + 1 == components.size();
        path += L"\\" + components[i];
        std::vector<ListedEntry> listed;
        DWORD error = ERROR_SUCCESS;
        // The name filter sticks to a handle, and each handle is filtered once here. The last
        // folder's handle is never filtered, which is why JudgeContent can list it whole.
        if (!ListEntries(current.get(), listed, error, &components[i])) {
            return Verdict(FolderVerdict::Unreadable, path, error);
        }
        // ListEntries drops "..", so a component of that name ends here as Missing and cannot
        // climb out of the root. So does a wildcard that matches several entries.
        if (listed.size() != 1) {
            return Verdict(FolderVerdict::Missing, path, last ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
        }
        if (listed[0].attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            return Verdict(FolderVerdict::Link, path);
        }
        if ((listed[0].attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            return Verdict(FolderVerdict::NotAFolder, path, ERROR_DIRECTORY);
        }
        UniqueHandle next;
        // FILE_DIRECTORY_FILE makes the open fail if a file has taken the name since the listing.
        // Only the last folder's descriptor is read, so only it needs READ_CONTROL.
        const NTSTATUS status = OpenEntryOf(current.get(), components[i], kFolderWalkAccess | (last ? READ_CONTROL : 0),
                                            FILE_DIRECTORY_FILE, next);
        if (!NT_SUCCESS(status)) {
            return Verdict(FolderVerdict::Unreadable, path, ErrorOfStatus(status));
        }
        if (!ReadIdentity(next.get(), identity)) {
            return Verdict(FolderVerdict::Unreadable, path, ::GetLastError());
        }
        if (identity.attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            return Verdict(FolderVerdict::Link, path);
        }
        // The link flag is tested before this so that a swapped-in link is reported as a link, not
        // as a changed entry.
        if (!SameEntry(listed[0], identity)) {
            return Verdict(FolderVerdict::Unreadable, path, kEntryChanged);
        }
        // The parent's handle is given up only now: both the listing and the open had to go
        // through the same one.
        current = std::move(next);
    }

    OwnershipWalk walk(trusted, reader);
    // The `true` demands a DACL without inherited entries. Content is examined only once the
    // folder itself has passed.
    FolderOwnership judged = walk.JudgeEntry(current.get(), path, true);
    if (judged.ours() && extent == FolderExtent::WholeTree) {
        judged = walk.JudgeContent(current.get(), path, 1);
    }
    return judged;
}

}  // namespace base
