#pragma once
// The first call of every program: libraries loaded by name come from System32 only, never from
// the current folder, PATH or the program's folder (which a user may be able to write to).

#include <windows.h>

namespace base {

// True when the process's library search is restricted to System32. SetDefaultDllDirectories
// is looked up at run time: Windows 7 has it only with KB2533623, and a static import would keep
// the program from starting there. Without it the current folder is at least taken out of the
// search (SetDllDirectory with an empty text); the result is then false.
[[nodiscard]] inline bool RestrictLibrarySearchToSystem() noexcept {
    using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
    const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    auto setDefault = kernel == nullptr
                          ? nullptr
                          : reinterpret_cast<SetDefaultDllDirectoriesFunction>(
                                reinterpret_cast<void*>(::GetProcAddress(kernel, "SetDefaultDllDirectories")));
    if (setDefault != nullptr && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) {
        return true;
    }
    (void)::SetDllDirectoryW(L"");
    return false;
}

}  // namespace base
