#include "client/volumes/VolumeHolders.h"

#include "base/SystemLibrary.h"
#include "base/Win32Handles.h"

#include <algorithm>
#include <cwctype>
#include <map>
#include <memory>
#include <new>
#include <optional>

namespace {

// NtQuerySystemInformation's list of every open handle in the system, in its extended form
// (handle values and process ids at their full width).
constexpr ULONG kSystemExtendedHandleInformation = 64;
constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);
struct HandleEntry {
    void* object;
    ULONG_PTR processId;
    ULONG_PTR handle;
    ULONG grantedAccess;
    USHORT creatorBackTraceIndex;
    USHORT objectTypeIndex;
    ULONG attributes;
    ULONG reserved;
};
struct HandleTableHead {
    ULONG_PTR count;
    ULONG_PTR reserved;
};
using QuerySystemInformation = LONG(WINAPI*)(ULONG, void*, ULONG, ULONG*);

// A busy system holds some hundred thousand handles; a table asking for more is not read.
constexpr std::size_t kMaxTableBytes = 64u << 20;
// The search reads other processes' handles, which can wait on their owners' pending calls: it
// runs on a thread of its own and is not waited for longer than this.
constexpr DWORD kSearchBoundMs = 5000;

bool ReadHandleTable(std::vector<unsigned char>& table) {
    static const base::SystemLibrary ntdll(L"ntdll.dll");
    static const base::SystemEntry<QuerySystemInformation> query(ntdll, "NtQuerySystemInformation");
    std::size_t size = 1u << 20;
    for (;;) {
        table.assign(size, 0);
        ULONG needed = 0;
        const std::optional<LONG> status =
            query(kSystemExtendedHandleInformation, table.data(), static_cast<ULONG>(table.size()), &needed);
        if (!status) {
            return false;
        }
        if (*status == kInfoLengthMismatch && size < kMaxTableBytes) {
            size = std::max<std::size_t>(size * 2, needed + (64u << 10));  // handles come and go meanwhile
            continue;
        }
        if (*status < 0 || table.size() < sizeof(HandleTableHead)) {
            return false;
        }
        const auto* head = reinterpret_cast<const HandleTableHead*>(table.data());
        return head->count <= (table.size() - sizeof(HandleTableHead)) / sizeof(HandleEntry);
    }
}

const HandleEntry* Entries(const std::vector<unsigned char>& table, std::size_t& count) {
    count = reinterpret_cast<const HandleTableHead*>(table.data())->count;
    return reinterpret_cast<const HandleEntry*>(table.data() + sizeof(HandleTableHead));
}

// Whether a path GetFinalPathNameByHandleW gave ("\\?\P:\folder\file", "\\?\P:") lies on P:.
bool LiesOn(const std::wstring& path, char letter) {
    const std::wstring root = std::wstring(L"\\\\?\\") + static_cast<wchar_t>(letter) + L":";
    if (path.size() < root.size() || (path.size() > root.size() && path[root.size()] != L'\\')) {
        return false;
    }
    for (std::size_t i = 0; i < root.size(); ++i) {
        if (::towupper(path[i]) != ::towupper(root[i])) {
            return false;
        }
    }
    return true;
}

std::wstring ProgramName(HANDLE process) {
    wchar_t path[MAX_PATH] = {};
    DWORD length = MAX_PATH;
    if (!::QueryFullProcessImageNameW(process, 0, path, &length)) {
        return {};
    }
    const std::wstring full(path, length);
    const std::size_t slash = full.find_last_of(L"\\/");
    return slash == std::wstring::npos ? full : full.substr(slash + 1);
}

bool SearchNow(char letter, std::vector<VolumeHolder>& holders) {
    holders.clear();
    const DWORD ownId = ::GetCurrentProcessId();
    // A file handle of this process's own, to learn which object type index means "file".
    wchar_t ownPath[MAX_PATH] = {};
    const DWORD ownLength = ::GetModuleFileNameW(nullptr, ownPath, MAX_PATH);
    if (ownLength == 0 || ownLength >= MAX_PATH) {
        return false;
    }
    const base::UniqueFileHandle marker(::CreateFileW(ownPath, FILE_READ_ATTRIBUTES,
                                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                      OPEN_EXISTING, 0, nullptr));
    std::vector<unsigned char> table;
    if (!marker || !ReadHandleTable(table)) {
        return false;
    }
    std::size_t count = 0;
    const HandleEntry* entries = Entries(table, count);
    USHORT fileType = 0;
    bool typeFound = false;
    for (std::size_t i = 0; i < count && !typeFound; ++i) {
        if (entries[i].processId == ownId && entries[i].handle == reinterpret_cast<ULONG_PTR>(marker.get())) {
            fileType = entries[i].objectTypeIndex;
            typeFound = true;
        }
    }
    if (!typeFound) {
        return false;
    }
    std::map<ULONG_PTR, base::UniqueHandle> processes;  // null: this process may not open it
    std::map<ULONG_PTR, bool> holding;
    for (std::size_t i = 0; i < count; ++i) {
        const HandleEntry& entry = entries[i];
        if (entry.objectTypeIndex != fileType || entry.processId == ownId || holding[entry.processId]) {
            continue;
        }
        auto found = processes.find(entry.processId);
        if (found == processes.end()) {
            found = processes
                        .emplace(entry.processId,
                                 base::UniqueHandle(::OpenProcess(PROCESS_DUP_HANDLE | PROCESS_QUERY_LIMITED_INFORMATION,
                                                                  FALSE, static_cast<DWORD>(entry.processId))))
                        .first;
        }
        if (!found->second) {
            continue;
        }
        HANDLE copied = nullptr;
        if (!::DuplicateHandle(found->second.get(), reinterpret_cast<HANDLE>(entry.handle), ::GetCurrentProcess(),
                               &copied, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
            continue;
        }
        const base::UniqueHandle copy(copied);
        // Pipes and consoles are left alone: a query on a pipe can wait for its other end.
        if (::GetFileType(copy.get()) != FILE_TYPE_DISK) {
            continue;
        }
        wchar_t path[MAX_PATH + 8] = {};
        const DWORD length =
            ::GetFinalPathNameByHandleW(copy.get(), path, MAX_PATH + 8, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0 || length >= MAX_PATH + 8 || !LiesOn(std::wstring(path, length), letter)) {
            continue;
        }
        holding[entry.processId] = true;
        VolumeHolder holder;
        holder.processId = static_cast<DWORD>(entry.processId);
        holder.program = ProgramName(found->second.get());
        holders.push_back(std::move(holder));
    }
    return true;
}

// What the search thread owns; the caller reads it only once the thread has ended.
struct Search {
    char letter = 0;
    bool known = false;
    std::vector<VolumeHolder> holders;
};

DWORD WINAPI SearchThread(void* parameter) {
    const std::unique_ptr<std::shared_ptr<Search>> search(static_cast<std::shared_ptr<Search>*>(parameter));
    try {
        (*search)->known = SearchNow((*search)->letter, (*search)->holders);
    } catch (...) {
        (*search)->known = false;  // out of memory: the holders stay unknown
    }
    return 0;
}

}  // namespace

bool FindVolumeHolders(char letter, std::vector<VolumeHolder>& holders) {
    holders.clear();
    if (letter < 'A' || letter > 'Z') {
        return false;
    }
    auto search = std::make_shared<Search>();
    search->letter = letter;
    // The thread keeps the search alive on its own: one that outlives the bound finds it still there.
    auto* forThread = new (std::nothrow) std::shared_ptr<Search>(search);
    if (forThread == nullptr) {
        return false;
    }
    const base::UniqueHandle thread(::CreateThread(nullptr, 0, &SearchThread, forThread, 0, nullptr));
    if (!thread) {
        delete forThread;
        return false;
    }
    if (::WaitForSingleObject(thread.get(), kSearchBoundMs) != WAIT_OBJECT_0 || !search->known) {
        return false;
    }
    holders = std::move(search->holders);
    return true;
}
