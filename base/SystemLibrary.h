#pragma once
// Libraries that are not KnownDLLs are bound at run time from the system folder only, never
// through the program's folder, the current folder or PATH: these programs run elevated or as
// LocalSystem, and a static import of such a library is looked up beside the program first.
//
// A SystemLibrary loads one library once per process; a SystemEntry is one typed function of it.
// An entry that was not found cannot be called: its call answers nothing (an empty optional)
// with ERROR_PROC_NOT_FOUND (or the load error) as the last error.

#include <windows.h>

#include <optional>
#include <type_traits>

namespace base {

// Loads `fileName` (a bare name such as L"userenv.dll") from System32. Null with the last error
// set when it cannot be loaded. The flag LOAD_LIBRARY_SEARCH_SYSTEM32 also keeps the library's
// own dependencies in System32; a system without that flag (Windows 7 before KB2533623) gets
// the full System32 path instead.
[[nodiscard]] inline HMODULE LoadSystemLibrary(const wchar_t* fileName) noexcept {
    HMODULE module = ::LoadLibraryExW(fileName, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module != nullptr || ::GetLastError() != ERROR_INVALID_PARAMETER) {
        return module;
    }
    wchar_t path[MAX_PATH] = {};
    const UINT length = ::GetSystemDirectoryW(path, MAX_PATH);
    std::size_t nameLength = 0;
    while (fileName[nameLength] != L'\0') {
        ++nameLength;
    }
    if (length == 0 || length + 1 + nameLength >= MAX_PATH) {
        ::SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
    }
    path[length] = L'\\';
    for (std::size_t i = 0; i <= nameLength; ++i) {
        path[length + 1 + i] = fileName[i];
    }
    return ::LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

// One system library, loaded at construction and kept for the life of the object (in practice
// a function-local static: the life of the process).
class SystemLibrary {
public:
    explicit SystemLibrary(const wchar_t* fileName) noexcept
        : module_(LoadSystemLibrary(fileName)), loadError_(module_ == nullptr ? ::GetLastError() : ERROR_SUCCESS) {}
    ~SystemLibrary() {
        if (module_ != nullptr) {
            ::FreeLibrary(module_);
        }
    }
    SystemLibrary(const SystemLibrary&) = delete;
    SystemLibrary& operator=(const SystemLibrary&) = delete;

    [[nodiscard]] HMODULE module() const noexcept { return module_; }
    // ERROR_SUCCESS when loaded, else why the load failed.
    [[nodiscard]] DWORD loadError() const noexcept { return loadError_; }

private:
    HMODULE module_;
    DWORD loadError_;
};

template <typename Function>
class SystemEntry;

// Function is the entry's pointer type, written as decltype(&::TheFunction).
template <typename Result, typename... Arguments>
class SystemEntry<Result(WINAPI*)(Arguments...)> {
public:
    using Pointer = Result(WINAPI*)(Arguments...);

    SystemEntry(const SystemLibrary& library, const char* name) noexcept
        : error_(library.loadError()) {
        if (library.module() == nullptr) {
            return;
        }
        function_ = reinterpret_cast<Pointer>(reinterpret_cast<void*>(::GetProcAddress(library.module(), name)));
        error_ = function_ != nullptr ? ERROR_SUCCESS : ERROR_PROC_NOT_FOUND;
    }

    [[nodiscard]] bool available() const noexcept { return function_ != nullptr; }

    // The entry's result, or nothing when the entry is missing (last error then says why).
    template <typename... Passed>
    [[nodiscard]] auto operator()(Passed&&... arguments) const noexcept {
        if constexpr (std::is_void_v<Result>) {
            if (function_ == nullptr) {
                ::SetLastError(error_);
                return false;
            }
            function_(static_cast<Passed&&>(arguments)...);
            return true;
        } else {
            if (function_ == nullptr) {
                ::SetLastError(error_);
                return std::optional<Result>();
            }
            return std::optional<Result>(function_(static_cast<Passed&&>(arguments)...));
        }
    }

private:
    Pointer function_ = nullptr;
    DWORD error_;
};

}  // namespace base
