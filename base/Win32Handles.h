/*
 * Ties kinds of Win32 handle to the call that closes them and to the value that means no handle,
 * so that UniqueResource can close what it owns. The owner has to match the call that produced the
 * handle, since some calls fail with null and others with INVALID_HANDLE_VALUE. The lock classes
 * apply the same scope rule to ownership of a section or mutex: the constructor acquires, the
 * destructor releases.
 */
#pragma once
// Owner types for the kernel, service, module and registry handles the suite uses.

#include "base/UniqueResource.h"

#include <windows.h>

namespace base {

namespace detail {
// These wrappers give the close calls one plain form that a traits type can use; the result is
// dropped, so a failed close goes unreported.
inline void CloseKernelHandle(HANDLE handle) noexcept { ::CloseHandle(handle); }
inline void CloseServiceHandleChecked(SC_HANDLE handle) noexcept { ::CloseServiceHandle(handle); }
inline void UnloadLibraryModule(HMODULE module) noexcept { ::FreeLibrary(module); }
inline void CloseRegistryKey(HKEY key) noexcept { ::RegCloseKey(key); }
inline void CloseFind(HANDLE handle) noexcept { ::FindClose(handle); }
}  // namespace detail

// Handles whose failure value is null: threads, events, mutexes, tokens, processes.
using UniqueHandle = UniqueResource<NullInvalidTraits<HANDLE, detail::CloseKernelHandle>>;

// Handles whose failure value is INVALID_HANDLE_VALUE: files, snapshots.
struct FileHandleTraits {
    using Type = HANDLE;
    static Type Invalid() noexcept { return INVALID_HANDLE_VALUE; }
    // Null counts as no handle too, so an empty HANDLE is neither reported as valid nor passed to
    // CloseHandle.
    static bool IsInvalid(Type value) noexcept { return value == INVALID_HANDLE_VALUE || value == nullptr; }
    static void Close(Type value) noexcept { ::CloseHandle(value); }
};
using UniqueFileHandle = UniqueResource<FileHandleTraits>;

// A search handle must be closed with FindClose, not CloseHandle, hence its own owner type.
struct FindHandleTraits {
    using Type = HANDLE;
    static Type Invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static bool IsInvalid(Type value) noexcept { return value == INVALID_HANDLE_VALUE || value == nullptr; }
    static void Close(Type value) noexcept { detail::CloseFind(value); }
};
using UniqueFindHandle = UniqueResource<FindHandleTraits>;

using UniqueServiceHandle = UniqueResource<NullInvalidTraits<SC_HANDLE, detail::CloseServiceHandleChecked>>;
using UniqueModule = UniqueResource<NullInvalidTraits<HMODULE, detail::UnloadLibraryModule>>;
using UniqueRegistryKey = UniqueResource<NullInvalidTraits<HKEY, detail::CloseRegistryKey>>;

// Owns a critical section for its whole life.
class CriticalSection {
public:
    explicit CriticalSection(DWORD spinCount = 0) noexcept {
        ::InitializeCriticalSectionAndSpinCount(&section_, spinCount);
    }
    ~CriticalSection() { ::DeleteCriticalSection(&section_); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Enter() noexcept { ::EnterCriticalSection(&section_); }
    void Leave() noexcept { ::LeaveCriticalSection(&section_); }

private:
    CRITICAL_SECTION section_{};
};

// Holds the section for one scope, early returns included. The section must outlive the lock,
// which keeps only a reference; one thread may nest locks, as critical sections are recursive.
class CriticalSectionLock {
public:
    explicit CriticalSectionLock(CriticalSection& section) noexcept : section_(section) { section_.Enter(); }
    ~CriticalSectionLock() { section_.Leave(); }
    CriticalSectionLock(const CriticalSectionLock&) = delete;
    CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

private:
    CriticalSection& section_;
};

// Holds a mutex that was acquired by a wait; releases it when the scope ends.
class MutexLock {
public:
    MutexLock(HANDLE mutex, DWORD timeoutMs) noexcept {
        DWORD result = ::WaitForSingleObject(mutex, timeoutMs);
        // An abandoned mutex belongs to the waiter as well, though the data it guards may be half
        // changed. After a timeout or a failed wait mutex_ stays null, so the destructor releases
        // nothing.
        if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) {
            mutex_ = mutex;
        }
    }
    ~MutexLock() {
        if (mutex_ != nullptr) {
            ::ReleaseMutex(mutex_);
        }
    }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

    [[nodiscard]] bool held() const noexcept { return mutex_ != nullptr; }

private:
    HANDLE mutex_ = nullptr;
};

}  // namespace base
