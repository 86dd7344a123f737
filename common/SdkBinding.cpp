#include "common/SdkBinding.h"

#include "base/Win32Handles.h"

#include <string>

namespace sdk {
namespace {

EntryTable g_table;
bool g_bound = false;

std::wstring ModuleFolder() {
    wchar_t path[MAX_PATH] = {};
    DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return {};
    }
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

std::wstring SystemFolder() {
    wchar_t path[MAX_PATH] = {};
    UINT length = ::GetSystemDirectoryW(path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return {};
    }
    return std::wstring(path, length) + L"\\";
}

HMODULE LoadFromFolder(const std::wstring& folder) {
    if (folder.empty()) {
        return nullptr;
    }
    std::wstring path = folder + L"JMUsbDll.dll";
    // The library's own dependencies come from its folder (the protected program folder, or
    // System32) and System32, never from the current folder or PATH.
    return ::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
}

}  // namespace

HMODULE SystemLibrarySource::Load() {
    HMODULE module = nullptr;
    // Takes a reference of its own, so the owner may free it like a loaded one.
    if (::GetModuleHandleExW(0, L"JMUsbDll", &module) && module != nullptr) {
        return module;
    }
    module = LoadFromFolder(ModuleFolder());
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
    auto finishGroup = [&](int nextGroup) {
        if (nextGroup != currentGroup) {
            if (groupMissing && failedGroup == 0) {
                failedGroup = currentGroup;
            }
            currentGroup = nextGroup;
            groupMissing = false;
        }
    };
#define JMUSB_RESOLVE_ENTRY(group, optional, ReturnType, Name, Parameters)                          \
    finishGroup(group);                                                                             \
    if (failedGroup == 0) {                                                                         \
        auto address = reinterpret_cast<Name##Entry>(source.Resolve(module, #Name));                \
        table.Name = decltype(table.Name)(address);                                                 \
        if (address == nullptr && !(optional)) {                                                    \
            groupMissing = true;                                                                    \
        }                                                                                           \
    }
    JMUSB_SDK_ENTRIES(JMUSB_RESOLVE_ENTRY)
#undef JMUSB_RESOLVE_ENTRY
    finishGroup(0);
    return failedGroup;
}

const EntryTable* BoundEntries() noexcept { return g_bound ? &g_table : nullptr; }

HMODULE BindSdk(LibrarySource& source) {
    UnbindSdk();
    base::UniqueModule module(source.Load());
    if (!module) {
        return nullptr;
    }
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
    g_bound = false;
    g_table = EntryTable{};
}

}  // namespace sdk
