#include "StateStore.h"

#include "PasswordHash.h"
#include "StateFile.h"

#include "base/FolderTree.h"
#include "base/SecurityDescriptor.h"

#include <cstdio>
#include <cwctype>
#include <optional>
#include <vector>

namespace jmsim {
namespace {

constexpr DWORD kLockTimeoutMs = 10000;

// Every folder gets a mutex of its own, so tests with separate folders do not wait for each
// other. Global: the service runs in another session than the client.
std::wstring ObjectNameFor(const std::wstring& folder) {
    std::uint32_t hash = 2166136261u;
    for (wchar_t c : folder) {
        hash ^= static_cast<std::uint32_t>(std::towlower(c));
        hash *= 16777619u;
    }
    wchar_t name[64] = {};
    std::swprintf(name, 64, L"JMBridgeSimState-%08x", static_cast<unsigned>(hash));
    return name;
}

// Owner Administrators; the service (SYSTEM) and elevated processes (Administrators) share the
// objects and the folder; ordinary users may read the folder, nothing more.
constexpr const wchar_t* kSharedObjectSddl = L"O:BAD:P(A;;GA;;;SY)(A;;GA;;;BA)";
constexpr const wchar_t* kStateFolderSddl = L"O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";

HANDLE CreateStateMutex(const std::wstring& name) {
    // An existing mutex is opened for what a lock needs only.
    HANDLE mutex = ::OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name.c_str());
    if (mutex != nullptr || ::GetLastError() != ERROR_FILE_NOT_FOUND) {
        return mutex;
    }
    base::UniqueSecurityDescriptor descriptor;
    (void)base::DescriptorFromSddl(kSharedObjectSddl, descriptor);  // a fixed text; checked below
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
    // No fallback to another scope: the service and the client would then stop excluding each
    // other. A process that cannot create or open the object cannot update the state.
    return ::CreateMutexExW(descriptor.get() != nullptr ? &attributes : nullptr, name.c_str(), 0,
                            SYNCHRONIZE | MUTEX_MODIFY_STATE);
}

bool IsWine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The facts the override rule looks at, from the process token.
void ReadTokenFacts(bool& localSystem, bool& elevated) {
    localSystem = true;  // unknown counts as the strictest case
    elevated = true;
    base::UniqueHandle token;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put())) {
        return;
    }
    alignas(TOKEN_USER) BYTE buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE] = {};
    DWORD returned = 0;
    if (::GetTokenInformation(token.get(), TokenUser, buffer, sizeof buffer, &returned)) {
        localSystem = ::IsWellKnownSid(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, WinLocalSystemSid) != FALSE;
    }
    TOKEN_ELEVATION elevation{};
    if (::GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &returned)) {
        elevated = elevation.TokenIsElevated != 0;
    }
}

std::wstring MachineStateFolder() {
    wchar_t buffer[MAX_PATH] = {};
    std::wstring folder;
    // The machine's ProgramData folder from the profile list, not from %ProgramData%: under
    // Wine a service's environment names another folder there (C:\users\Public), and the
    // service, the client it starts and the tool must all meet in one folder.
    DWORD bytes = sizeof buffer;
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList",
                       L"ProgramData", RRF_RT_REG_SZ, nullptr, buffer, &bytes) == ERROR_SUCCESS &&
        buffer[0] != L'\0') {
        folder = buffer;
    } else {
        const DWORD length = ::GetEnvironmentVariableW(L"ProgramData", buffer, MAX_PATH);
        folder = (length > 0 && length < MAX_PATH) ? std::wstring(buffer, length) : std::wstring(L"C:\\ProgramData");
    }
    return folder + L"\\JMBridgeSim";
}

std::wstring TrimFolder(std::wstring folder) {
    while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) {
        folder.pop_back();
    }
    return folder;
}

bool SameFolder(const std::wstring& left, const std::wstring& right) {
    return ::CompareStringOrdinal(left.c_str(), static_cast<int>(left.size()), right.c_str(),
                                  static_cast<int>(right.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

bool StateFolderOverrideAllowed(bool localSystem, bool elevated, bool underWine) noexcept {
    if (localSystem) {
        return false;  // the service never takes its state from a folder someone else names
    }
    // Wine gives every process a full administrator token (TokenElevationTypeFull), so there the
    // elevation cannot tell the suite's elevated client from a test process; on Windows an
    // elevated process never follows the variable.
    return !elevated || underWine;
}

std::wstring StateFolderFromEnvironment() {
    wchar_t buffer[MAX_PATH] = {};
    const DWORD length = ::GetEnvironmentVariableW(L"JMBRIDGE_STATE_DIR", buffer, MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
        bool localSystem = true;
        bool elevated = true;
        ReadTokenFacts(localSystem, elevated);
        if (StateFolderOverrideAllowed(localSystem, elevated, IsWine())) {
            return TrimFolder(std::wstring(buffer, length));
        }
    }
    return TrimFolder(MachineStateFolder());
}

bool CreateFolderTree(const std::wstring& folder) {
    if (folder.empty()) {
        return false;
    }
    DWORD attributes = ::GetFileAttributesW(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    }
    std::size_t separator = folder.find_last_of(L"\\/");
    if (separator != std::wstring::npos && separator > 2) {
        if (!CreateFolderTree(folder.substr(0, separator))) {
            return false;
        }
    }
    return ::CreateDirectoryW(folder.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS;
}

bool StateStore::FileStamp::operator==(const FileStamp& other) const noexcept {
    return exists == other.exists && size == other.size && fileIndex == other.fileIndex &&
           lastWrite.dwLowDateTime == other.lastWrite.dwLowDateTime &&
           lastWrite.dwHighDateTime == other.lastWrite.dwHighDateTime;
}

StateFolderStatus SecureStateFolder(const std::wstring& folder, bool create, base::SecurityReader& reader) {
    const std::size_t separator = folder.find_last_of(L"\\/");
    if (separator == std::wstring::npos || separator < 3) {
        return StateFolderStatus::Failed;
    }
    const std::wstring root = folder.substr(0, separator);
    if (!create && ::GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return StateFolderStatus::Missing;  // nothing to read, nothing to judge
        }
    }
    base::UniqueSecurityDescriptor descriptor;
    if (base::DescriptorFromSddl(kStateFolderSddl, descriptor) != ERROR_SUCCESS) {
        return StateFolderStatus::Failed;
    }
    const base::TrustedOwners trusted = base::ProbeTrustedOwners(root, descriptor.get(), reader);
    const base::FolderOwnership found =
        base::CheckFolderOwnership(root, folder, base::FolderExtent::WholeTree, trusted, reader);
    if (found.ours()) {
        return StateFolderStatus::Trusted;
    }
    if (found.verdict == base::FolderVerdict::Missing) {
        if (!create) {
            return StateFolderStatus::Missing;
        }
        if (!CreateFolderTree(root)) {
            return StateFolderStatus::Failed;
        }
    } else {
        base::FolderTreeOptions options;
        options.clearReadOnly = true;
        const base::FolderTreeResult removed = base::RemoveFolderTree(folder, options);
        if (removed.outcome != base::FolderTreeOutcome::Removed &&
            !(removed.outcome == base::FolderTreeOutcome::TopIsLink && removed.error == ERROR_SUCCESS)) {
            return StateFolderStatus::Failed;  // what stays there is never read
        }
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
    if (::CreateDirectoryW(folder.c_str(), &attributes)) {
        return StateFolderStatus::Trusted;
    }
    // Another process of the emulator made it at the same moment, or someone else did.
    const bool oursAfterAll =
        ::GetLastError() == ERROR_ALREADY_EXISTS &&
        base::CheckFolderOwnership(root, folder, base::FolderExtent::WholeTree, trusted, reader).ours();
    return oursAfterAll ? StateFolderStatus::Trusted : StateFolderStatus::Failed;
}

// The machine's folder is shared across sessions (the service in session 0, the client and the
// tool in the user's): Global objects. A test folder named by JMBRIDGE_STATE_DIR serves the test
// processes of one session, which may not create Global objects without elevation: Local ones.
StateStore::StateStore(std::wstring folder)
    : folder_(std::move(folder)),
      machineWide_(SameFolder(folder_, TrimFolder(MachineStateFolder()))),
      neverAdopt_(machineWide_),
      mutex_(CreateStateMutex((machineWide_ ? L"Global\\" : L"Local\\") + ObjectNameFor(folder_))),
      generation_((machineWide_ ? L"Global\\" : L"Local\\") + ObjectNameFor(folder_) + L"-generation",
                  kSharedObjectSddl) {}

StateStore::StateStore(std::wstring folder, base::SecurityReader& reader) : StateStore(std::move(folder)) {
    neverAdopt_ = true;
    reader_ = &reader;
}

StateFolderStatus StateStore::TrustFolder(bool create) {
    if (!neverAdopt_ || folderTrusted_.load()) {
        return StateFolderStatus::Trusted;
    }
    base::SystemSecurityReader systemReader;
    const StateFolderStatus status = SecureStateFolder(folder_, create, reader_ != nullptr ? *reader_ : systemReader);
    if (status == StateFolderStatus::Trusted) {
        folderTrusted_.store(true);  // only SYSTEM and Administrators can change it from now on
    }
    return status;
}

bool StateStore::ReadFile(SimState& state, FileStamp& stamp) const {
    state = SimState{};
    stamp = FileStamp{};
    // Full sharing: a writer may replace the file while it is open here.
    base::UniqueFileHandle file(::CreateFileW(StateFilePath().c_str(), GENERIC_READ,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(file.get(), &information)) {
        return false;
    }
    stamp.exists = true;
    stamp.lastWrite = information.ftLastWriteTime;
    stamp.size = (static_cast<ULONGLONG>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    stamp.fileIndex = (static_cast<ULONGLONG>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    if (stamp.size > 16 * 1024 * 1024) {
        return false;
    }
    std::string text(static_cast<std::size_t>(stamp.size), '\0');
    DWORD read = 0;
    if (!text.empty() && (!::ReadFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &read, nullptr) ||
                          read != text.size())) {
        return false;
    }
    return ParseState(text, state);
}

bool StateStore::Read(SimState& state) {
    if (neverAdopt_ && !folderTrusted_.load()) {
        // Under the lock of updates, so that a folder being replaced is not written meanwhile. A
        // process that may not open the lock (not elevated) still judges, and may remove nothing.
        std::optional<base::MutexLock> updates;
        if (mutex_) {
            updates.emplace(mutex_.get(), kLockTimeoutMs);
            if (!updates->held()) {
                state = SimState{};
                return false;
            }
        }
        const StateFolderStatus status = TrustFolder(false);
        if (status != StateFolderStatus::Trusted) {
            state = SimState{};  // a missing folder holds no drives; a foreign one is never read
            return status == StateFolderStatus::Missing;
        }
    }
    base::CriticalSectionLock lock(cacheLock_);
    // The cheapest path: nobody saved since the cached copy was read.
    std::optional<std::int64_t> generation = generation_.Current();
    if (generation && cacheValid_ && cachedGeneration_ == generation) {
        state = cached_;
        return true;
    }
    // Without the shared count: the stamp of the file as it is now.
    FileStamp current;
    if (!generation) {
        base::UniqueFileHandle file(::CreateFileW(StateFilePath().c_str(), FILE_READ_ATTRIBUTES,
                                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        BY_HANDLE_FILE_INFORMATION information{};
        if (file && ::GetFileInformationByHandle(file.get(), &information)) {
            current.exists = true;
            current.lastWrite = information.ftLastWriteTime;
            current.size = (static_cast<ULONGLONG>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
            current.fileIndex =
                (static_cast<ULONGLONG>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
        }
    }
    if (!generation && cacheValid_ && current == cachedStamp_) {
        state = cached_;
        return true;
    }
    SimState fresh;
    FileStamp stamp;
    if (!ReadFile(fresh, stamp)) {
        cacheValid_ = false;
        return false;
    }
    cached_ = fresh;
    cachedStamp_ = stamp;
    // Taken before the file was read: a save after that raises it again and is seen next time.
    cachedGeneration_ = generation;
    cacheValid_ = true;
    state = std::move(fresh);
    return true;
}

bool StateStore::EnsureFolder() const {
    if (::GetFileAttributesW(folder_.c_str()) != INVALID_FILE_ATTRIBUTES) {
        return true;
    }
    const std::size_t separator = folder_.find_last_of(L"\\/");
    if (separator != std::wstring::npos && separator > 2 && !CreateFolderTree(folder_.substr(0, separator))) {
        return false;
    }
    // The machine's folder is created protected from the start: only SYSTEM and Administrators
    // may write the state that the service and the elevated client act on.
    base::UniqueSecurityDescriptor descriptor;
    (void)base::DescriptorFromSddl(kStateFolderSddl, descriptor);  // a fixed text; checked below
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
    const bool secured = machineWide_ && descriptor.get() != nullptr;
    return ::CreateDirectoryW(folder_.c_str(), secured ? &attributes : nullptr) ||
           ::GetLastError() == ERROR_ALREADY_EXISTS;
}

bool StateStore::WriteFile(const SimState& state) const {
    if (!EnsureFolder()) {
        return false;
    }
    std::wstring target = StateFilePath();
    // A name nobody can guess and a file that must be new: nothing planted in advance is
    // written through or renamed into place.
    std::uint8_t random[16] = {};
    if (!GenerateRandom(random, sizeof random)) {
        return false;
    }
    wchar_t suffix[2 * sizeof random + 1] = {};
    for (std::size_t i = 0; i < sizeof random; ++i) {
        std::swprintf(suffix + 2 * i, 3, L"%02x", random[i]);
    }
    std::wstring temporary = target + L"." + suffix + L".new";
    std::string text = SerializeState(state);
    {
        base::UniqueFileHandle file(::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                                  FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) {
            return false;
        }
        DWORD written = 0;
        // On the disk before it replaces the old file: a power loss leaves one or the other whole.
        if (!::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
            written != text.size() || !::FlushFileBuffers(file.get())) {
            file.reset();
            ::DeleteFileW(temporary.c_str());
            return false;
        }
    }
    // A reader that has the old file open may hold up the replacement for a moment.
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return true;
        }
        ::Sleep(10);
    }
    ::DeleteFileW(temporary.c_str());
    return false;
}

bool StateStore::Update(const std::function<bool(SimState&)>& change) {
    if (!mutex_) {
        return false;
    }
    base::MutexLock lock(mutex_.get(), kLockTimeoutMs);
    if (!lock.held()) {
        return false;
    }
    if (TrustFolder(true) != StateFolderStatus::Trusted) {
        return false;
    }
    SimState state;
    FileStamp stamp;
    if (!ReadFile(state, stamp)) {
        return false;
    }
    if (!change(state)) {
        return false;
    }
    if (!WriteFile(state)) {
        return false;
    }
    generation_.Raise();
    base::CriticalSectionLock cache(cacheLock_);
    cacheValid_ = false;
    return true;
}

}  // namespace jmsim
