#include "StateStore.h"

#include "StateFile.h"

#include <cstdio>
#include <cwctype>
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

HANDLE CreateStateMutex(const std::wstring& folder) {
    std::wstring name = ObjectNameFor(folder);
    HANDLE mutex = ::CreateMutexW(nullptr, FALSE, (L"Global\\" + name).c_str());
    if (mutex == nullptr) {
        // Without the right to create global objects the session's namespace still serves.
        mutex = ::CreateMutexW(nullptr, FALSE, (L"Local\\" + name).c_str());
    }
    return mutex;
}

}  // namespace

std::wstring StateFolderFromEnvironment() {
    wchar_t buffer[MAX_PATH] = {};
    DWORD length = ::GetEnvironmentVariableW(L"JMBRIDGE_STATE_DIR", buffer, MAX_PATH);
    std::wstring folder;
    if (length > 0 && length < MAX_PATH) {
        folder.assign(buffer, length);
    } else {
        // The machine's ProgramData folder from the profile list, not from %ProgramData%: under
        // Wine a service's environment names another folder there (C:\users\Public), and the
        // service, the client it starts and the tool must all meet in one folder.
        DWORD bytes = sizeof buffer;
        if (::RegGetValueW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList",
                           L"ProgramData", RRF_RT_REG_SZ, nullptr, buffer,
                           &bytes) == ERROR_SUCCESS &&
            buffer[0] != L'\0') {
            folder = buffer;
        } else {
            length = ::GetEnvironmentVariableW(L"ProgramData", buffer, MAX_PATH);
            folder = (length > 0 && length < MAX_PATH) ? std::wstring(buffer, length) : std::wstring(L"C:\\ProgramData");
        }
        folder += L"\\JMBridgeSim";
    }
    while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) {
        folder.pop_back();
    }
    return folder;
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

StateStore::StateStore(std::wstring folder)
    : folder_(std::move(folder)),
      mutex_(CreateStateMutex(folder_)),
      generation_(ObjectNameFor(folder_) + L"-generation") {}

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

bool StateStore::WriteFile(const SimState& state) const {
    if (!CreateFolderTree(folder_)) {
        return false;
    }
    std::wstring target = StateFilePath();
    std::wstring temporary = target + L"." + std::to_wstring(::GetCurrentProcessId()) + L".new";
    std::string text = SerializeState(state);
    {
        base::UniqueFileHandle file(::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                                  FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) {
            return false;
        }
        DWORD written = 0;
        if (!::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
            written != text.size()) {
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
