#pragma once
// Whether a folder tree is ours: made by SYSTEM or Administrators, and so that nobody else has
// changed it or can change it. A folder that is not ours is never adopted by its users: they
// remove it (base/FolderTree.h) and create it anew with their descriptor.
//
// Threat model: an ordinary user may create folders in a shared root such as C:\ProgramData
// before we do (also after an uninstall removed ours), fill them with files and links, give
// themselves or Everyone rights in them, and keep handles open. Setting a new DACL afterwards
// leaves their files, their links and their open handles in place; a process of ours that later
// loads a library from there runs their code. So a folder is ours only when:
// - no link (junction, symbolic link, mount point) stands anywhere on the way: the root itself,
//   every folder between the root and the folder, the folder, and (for a whole tree) every entry
//   inside it;
// - the folder and every entry inside have a trusted owner;
// - no ACE of their DACLs lets anyone but a trusted SID write, append, add or delete entries,
//   change attributes, rights or owner (also inherit-only ACEs: they reach what is made later);
//   a missing DACL lets everyone do everything;
// - the folder's own DACL has no inherited ACE: ours are made protected, and one that inherits
//   from the root carries the root's rights for its users.
// An owner or a right of another SID could only have come from that SID or its rights, which is
// what may have planted something, so nothing of such a tree is kept.
//
// The trusted SIDs are SYSTEM, Administrators, and the owner the volume reports for a folder we
// create at that moment in the root with our descriptor (owner Administrators). On NTFS that
// owner is Administrators again, so the set does not widen. A volume that keeps no owners (Wine
// reports the process's own user for every file, and a DACL made from the Unix mode bits)
// reports its one owner for everything, ours included; trusting it there keeps our own folders
// usable while world-writable entries and links are still refused. When the probe folder cannot
// be made or read, the set stays SYSTEM and Administrators.
//
// The owner and the DACL are read through a SecurityReader, so that tests can give each case.

#include "base/SecurityDescriptor.h"

#include <windows.h>

#include <string>
#include <vector>

namespace base {

// Reads the owner and the DACL of what a handle is open on.
class SecurityReader {
public:
    virtual ~SecurityReader() = default;
    // `handle` is open with READ_CONTROL on the entry itself, never through a link; `path` names
    // it. Returns the Win32 error, or ERROR_SUCCESS with the descriptor in `descriptor`.
    [[nodiscard]] virtual DWORD Read(HANDLE handle, const std::wstring& path, UniqueSecurityDescriptor& descriptor) = 0;
};

// The real one: GetSecurityInfo on the handle.
class SystemSecurityReader final : public SecurityReader {
public:
    [[nodiscard]] DWORD Read(HANDLE handle, const std::wstring& path, UniqueSecurityDescriptor& descriptor) override;
};

// The SIDs that may own our folders and hold rights to change them.
class TrustedOwners {
public:
    TrustedOwners();  // SYSTEM and Administrators
    void Add(PSID sid);
    [[nodiscard]] bool Contains(PSID sid) const noexcept;

private:
    std::vector<std::vector<BYTE>> sids_;
};

// The name of a probe folder starts so; the rest is unique to the process and the moment.
inline constexpr const wchar_t* kOwnerProbePrefix = L"ownership-probe-";

// SYSTEM, Administrators and the owner `reader` reports for a folder created in `root` with
// `descriptor` (then removed at once); only the first two when that folder cannot be made or read.
[[nodiscard]] TrustedOwners ProbeTrustedOwners(const std::wstring& root, PSECURITY_DESCRIPTOR descriptor,
                                               SecurityReader& reader);

enum class FolderVerdict {
    Ours,
    Missing,         // the folder (or a folder on the way below the root) does not exist
    Link,            // a link on the way, as the folder, or inside it
    ForeignOwner,    // the folder or an entry inside has an owner that is not trusted
    ForeignWriter,   // an ACE lets an untrusted SID change the folder or an entry (or no DACL)
    InheritedEntry,  // the folder's own DACL holds an inherited ACE
    NotAFolder,      // a file stands where the folder or a folder on the way should be
    Unreadable,      // something could not be opened, listed or read, or changed while looked at
};

// The error of an Unreadable verdict whose entry is not the one the listing showed.
inline constexpr DWORD kEntryChanged = ERROR_FILE_INVALID;

struct FolderOwnership {
    FolderVerdict verdict = FolderVerdict::Unreadable;
    DWORD error = ERROR_SUCCESS;  // the Win32 error of the step that decided, when one failed
    std::wstring entry;           // the path that decided, when the verdict is not Ours
    [[nodiscard]] bool ours() const noexcept { return verdict == FolderVerdict::Ours; }
};

enum class FolderExtent {
    FolderAlone,  // the way to the folder and the folder itself
    WholeTree,    // and every entry inside it, at any depth
};

// What one descriptor says: the folder itself (`ownFolder`: no inherited ACE allowed) or an entry
// inside it. Never Missing, Link, NotAFolder.
[[nodiscard]] FolderVerdict JudgeDescriptor(PSECURITY_DESCRIPTOR descriptor, const TrustedOwners& trusted,
                                            bool ownFolder);

// `root` is a full path to a fixed folder that others may write to (C:\ProgramData): it must not
// be a link, its rights are not judged. `folder` lies below it; the folders between are checked
// for links on the way, the folder (and with WholeTree its content) as above. Every entry is
// opened relative to its parent's handle, as itself, and checked to be what the listing showed.
[[nodiscard]] FolderOwnership CheckFolderOwnership(const std::wstring& root, const std::wstring& folder,
                                                   FolderExtent extent, const TrustedOwners& trusted,
                                                   SecurityReader& reader);

// A shared root such as ProgramData lets ordinary users add entries of their own (the system's
// ProgramData gives Users add-file and add-folder), so its rights are judged by a narrower rule:
// nobody but a trusted SID, TrustedInstaller or the owner (itself trusted) may rename or delete
// what is in it, nor the root, nor change its rights or owner. That is: an owner that is not
// trusted, no DACL, or an ACE that applies to the root itself (not inherit-only: those reach
// only what is made later, and ours are protected) and grants anyone else DELETE_CHILD, DELETE,
// WRITE_DAC or WRITE_OWNER (also through GENERIC_ALL or MAXIMUM_ALLOWED).
[[nodiscard]] FolderVerdict JudgeRootDescriptor(PSECURITY_DESCRIPTOR descriptor, const TrustedOwners& trusted);

// Reads `root`'s owner and DACL through `reader` and judges them so: Ours, ForeignOwner,
// ForeignWriter, Link, NotAFolder, Missing or Unreadable, with `root` as the entry.
[[nodiscard]] FolderOwnership CheckRootRights(const std::wstring& root, const TrustedOwners& trusted,
                                              SecurityReader& reader);

}  // namespace base
