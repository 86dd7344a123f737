/*
 * Finds the bridge library, decides whether the copy beside the program may be used, and publishes
 * its entry points in one process-wide table. BindSdk drops the old table, has a LibrarySource
 * load a module, resolves each listed name into a local table, and publishes that table only when
 * no required entry is missing. SystemLibrarySource picks the check by folder: ownership for the
 * program folder, a digest match for other folders, with System32 as the fallback. Callers read
 * the result through BoundEntries and must call UnbindSdk before they free the module.
 */
#include "common/SdkBinding.h"

#include "base/FileDigest.h"
#include "base/Win32Handles.h"
#include "common/BridgeDigests.h"

#include <algorithm>
#include <cstdint>

#include <string>

namespace sdk {
namespace {

// Meaningful only while g_bound is true; BindSdk fills it before setting the flag, and UnbindSdk
// clears the flag first.
EntryTable g_table;
bool g_bound = false;

// The running program's folder, without a trailing backslash.
std::wstring ModuleFolder() {
    wchar_t path[MAX_PATH] = {};
    DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A path that does not fit is cut and reported as MAX_PATH (260), so 259 characters is the
    // longest accepted. A cut path would name the wrong folder; the empty result makes Load go on
    // to System32.
    if (length == 0 || length >= MAX_PATH) {
        return {};
    }
    std::wstring folder(path, length);
    const std::size_t separator = folder.find_last_of(L'\\');
    return separator == std::wstring::npos ? std::wstring() : folder.substr(0, separator);
}

bool ReadFolderIdentity(const std::wstring& folder, BY_HANDLE_FILE_INFORMATION& information) {
    // CreateFileW opens a directory only with FILE_FLAG_BACKUP_SEMANTICS. Attribute access with
    // full sharing keeps this from getting in the way of others who use the folder.
    base::UniqueFileHandle handle(::CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return handle && ::GetFileInformationByHandle(handle.get(), &information);
}

// The same folder by name (without regard to letter case), or reached under another name (a
// short name, a link): the same file on the same volume.
bool SameFolder(const std::wstring& left, const std::wstring& right) {
    if (::CompareStringOrdinal(left.c_str(), static_cast<int>(left.size()), right.c_str(),
                               static_cast<int>(right.size()), TRUE) == CSTR_EQUAL) {
        return true;
    }
    BY_HANDLE_FILE_INFORMATION leftIdentity{};
    BY_HANDLE_FILE_INFORMATION rightIdentity{};
    // A folder that cannot be opened counts as different, which sends Load to the digest check
    // instead of the ownership check.
    return ReadFolderIdentity(left, leftIdentity) && ReadFolderIdentity(right, rightIdentity) &&
           leftIdentity.dwVolumeSerialNumber == rightIdentity.dwVolumeSerialNumber &&
           leftIdentity.nFileIndexHigh == rightIdentity.nFileIndexHigh &&
           leftIdentity.nFileIndexLow == rightIdentity.nFileIndexLow;
}

std::wstring SystemFolder() {
    wchar_t path[MAX_PATH] = {};
    UINT length = ::GetSystemDirectoryW(path, MAX_PATH);
    // When the buffer is too small the call returns the size it needs, so a length of MAX_PATH or
    // more means that path holds no usable text.
    if (length == 0 || length >= MAX_PATH) {
        return {};
    }
    return std::wstring(path, length);
}

// Far above the bridge library's size, low enough that a planted file cannot make us read gigabytes.
constexpr std::size_t kMaxLibraryBytes = 64u * 1024 * 1024;

std::vector<std::string> BuiltAcceptedDigests() {
    std::vector<std::string> digests;
    // The list ends with a null pointer, not a count. With no entry before it the result is empty,
    // and LoadAcceptedFrom then refuses every file.
    for (const char* const* digest = kAcceptedBridgeLibraryDigests; *digest != nullptr; ++digest) {
        digests.emplace_back(*digest);
    }
    return digests;
}

HMODULE LoadFromFolder(const std::wstring& folder) {
    if (folder.empty()) {
        return nullptr;
    }
    std::wstring path = folder + L"\\JMUsbDll.dll";
    // The library's own dependencies come from its folder (the protected program folder, or
    // System32) and System32, never from the current folder or PATH.
    return ::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
}

}  // namespace

SystemLibrarySource::SystemLibrarySource() : acceptedDigests_(BuiltAcceptedDigests()) {}

SystemLibrarySource::SystemLibrarySource(std::wstring ownFolder, std::wstring programFolder,
                                         base::SecurityReader& reader, std::vector<std::string> acceptedDigests)
    : ownFolder_(std::move(ownFolder)),
      programFolder_(std::move(programFolder)),
      reader_(&reader),
      acceptedDigests_(std::move(acceptedDigests)) {}

bool SystemLibrarySource::IsProgramFolder(const std::wstring& folder) const { return SameFolder(folder, programFolder_); }

bool SystemLibrarySource::ProgramFolderIsOurs() {
    base::SystemSecurityReader systemReader;
    // The local reader lives until the check returns, so it can stand in when no reader was handed
    // in.
    return program_folder::IsProgramFolderOurs(programFolder_, reader_ != nullptr ? *reader_ : systemReader);
}

HMODULE SystemLibrarySource::LoadAcceptedFrom(const std::wstring& folder) const {
    if (acceptedDigests_.empty()) {
        return nullptr;  // nothing is accepted: the file is not even opened
    }
    const std::wstring path = folder + L"\\JMUsbDll.dll";
    // Read sharing only, held until the library is mapped: nobody writes, renames or deletes it
    // between the check and the load.
    base::UniqueFileHandle file(
        ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) {
        return nullptr;
    }
    std::vector<std::uint8_t> bytes;
    Sha256Digest digest{};
    // A file over the size limit fails here like an unreadable one, and nothing is loaded from the
    // folder.
    if (ReadWholeFile(file.get(), kMaxLibraryBytes, bytes) != ERROR_SUCCESS ||
        HashBytes(bytes.data(), bytes.size(), digest) != ERROR_SUCCESS) {
        return nullptr;
    }
    // The text is compared exactly, so an accepted digest must have the same letter case as
    // DigestHex writes.
    if (std::find(acceptedDigests_.begin(), acceptedDigests_.end(), DigestHex(digest)) == acceptedDigests_.end()) {
        return nullptr;
    }
    // The return value is computed before `file` is destroyed, so the handle still blocks writers
    // while the loader maps the library.
    return LoadFromFolder(folder);
}

HMODULE SystemLibrarySource::Load() {
    HMODULE module = nullptr;
    // Takes a reference of its own, so the owner may free it like a loaded one.
    if (::GetModuleHandleExW(0, L"JMUsbDll", &module) && module != nullptr) {
        return module;
    }
    const std::wstring ownFolder = ownFolder_.empty() ? ModuleFolder() : ownFolder_;
    if (!ownFolder.empty()) {
        if (IsProgramFolder(ownFolder)) {
            module = ProgramFolderIsOurs() ? LoadFromFolder(ownFolder) : nullptr;
        } else {
            module = LoadAcceptedFrom(ownFolder);
        }
    }
    // Reached with null for any reason: no own folder, a folder that is not ours, a digest not on
    // the list, or a failed load. Each ends in System32.
    if (module == nullptr) {
        module = LoadFromFolder(SystemFolder());
    }
    return module;
}

FARPROC SystemLibrarySource::Resolve(HMODULE module, const char* name) { return ::GetProcAddress(module, name); }

int ResolveEntries(LibrarySource& source, HMODULE module, EntryTable& table) {
    table = EntryTable{};
    int failedGroup = 0;
    int currentGroup = 0;
    bool groupMissing = false;
    // Closes the current group when the number changes and records it if a required entry was
    // missing. Entries of one group must therefore stand together in the list, and 0 cannot be a
    // group number, since it means success.
    auto finishGroup = [&](int nextGroup) {
        if (nextGroup != currentGroup) {
            if (groupMissing && failedGroup == 0) {
                failedGroup = currentGroup;
            }
            currentGroup = nextGroup;
            groupMissing = false;
        }
    };
// With groups 1, 1, 2 and the first entry missing, the second is still looked up; the first entry
// of group 2 then sets failedGroup to 1, and all later entries stay null. A missing optional entry
// is stored as null and does not fail its group.
#define JMUSB_RESOLVE_ENTRY(group, optional, ReturnType, Name, Parameters)                          \
    finishGroup(group);                                                                             \
    if (failedGroup == 0) {                                                                         \
        auto address = reinterpret_cast<Name##Entry>(source.Resolve(module, #Name));                \
        table.Name = decltype(table.Name)(address);                                                 \
        if (address == nullptr && !(optional)) {                                                    \
            groupMissing = true;                                                                    \
        }                                                                                           \
    }
    // No entry follows the last group to close it, so the call with 0 after the list does that;
    // without it a gap in the last group would go unreported.
    JMUSB_SDK_ENTRIES(JMUSB_RESOLVE_ENTRY)
#undef JMUSB_RESOLVE_ENTRY
    finishGroup(0);
    return failedGroup;
}

// The pointer refers to the shared table itself: one kept across UnbindSdk sees its entries turn
// null, so ask again after each binding.
const EntryTable* BoundEntries() noexcept { return g_bound ? &g_table : nullptr; }

HMODULE BindSdk(LibrarySource& source) {
    // Done first, so a failed attempt leaves nothing bound, even if an earlier one had succeeded.
    // The earlier module is not freed here; it remains its owner's.
    UnbindSdk();
    base::UniqueModule module(source.Load());
    if (!module) {
        return nullptr;
    }
    // Resolved into a local table so that a partly filled one is never published; on failure
    // `module` gives its reference back.
    EntryTable table;
    if (ResolveEntries(source, module.get(), table) != 0) {
        return nullptr;
    }
    g_table = table;
    g_bound = true;
    return module.release();
}

HMODULE BindSdk() {
    SystemLibrarySource source;
    return BindSdk(source);
}

void UnbindSdk() noexcept {
    // The entries are addresses inside the module, so they must be forgotten before it is
    // unloaded.
    g_bound = false;
    g_table = EntryTable{};
}

}  // namespace sdk
