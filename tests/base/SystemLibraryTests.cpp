// Run-time binding of system libraries: found entries call through, a missing entry or library
// cannot be called and says why, and a library that exists only beside the program is not
// loaded at all.

#include "base/SystemLibrary.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <userenv.h>

#include <string>

namespace {

// The tests build a base::SystemLibrary from a name and a base::SystemEntry from that library and
// a function name, typed by the real declaration through decltype. Calling an entry answers an
// optional, which is empty when nothing could be called, with the reason left in the last error.
// The last test calls base::LoadSystemLibrary directly, on a copy of a library placed beside the
// program.
std::wstring ProgramFolder() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    // The + 1 keeps the trailing backslash, so callers append a file name directly: C:\t\tests.exe
    // gives C:\t\.
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

TEST(SystemLibrary, AFoundEntryCallsThroughAndAnswersItsResult) {
    const base::SystemLibrary library(L"userenv.dll");
    ASSERT_NE(library.module(), nullptr);
    EXPECT_EQ(library.loadError(), static_cast<DWORD>(ERROR_SUCCESS));
    const base::SystemEntry<decltype(&::GetProfilesDirectoryW)> entry(library, "GetProfilesDirectoryW");
    ASSERT_TRUE(entry.available());
    wchar_t folder[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    const std::optional<BOOL> result = entry(folder, &size);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(*result);
    EXPECT_NE(folder[0], L'\0');
}

TEST(SystemLibrary, MissingEntriesAndLibrariesCannotBeCalled) {
    struct Case {
        const char* name;
        const wchar_t* library;
        const char* entry;
        DWORD error;
    };
    // The second case asks for an entry that userenv.dll does have, so only the library's absence
    // can be the cause.
    const Case cases[] = {
        {"missing entry", L"userenv.dll", "NoSuchEntryAnywhere", ERROR_PROC_NOT_FOUND},
        {"missing library", L"velquora-no-such-library.dll", "GetProfilesDirectoryW", ERROR_MOD_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const base::SystemLibrary library(c.library);
        const base::SystemEntry<decltype(&::GetProfilesDirectoryW)> entry(library, c.entry);
        EXPECT_FALSE(entry.available());
        ::SetLastError(0xDEADBEEF);
        DWORD size = 0;
        EXPECT_FALSE(entry(nullptr, &size).has_value());
        // The marker set before the call must have been replaced by the reason, so a stale error
        // cannot pass.
        EXPECT_EQ(::GetLastError(), c.error);
    }
}

TEST(SystemLibrary, ALibraryThatExistsOnlyBesideTheProgramIsNotLoaded) {
    const std::wstring beside = ProgramFolder() + L"velquora-beside.dll";
    // The copy gets a name of its own that no system folder is expected to hold; FALSE lets it
    // replace one left by an earlier run.
    ASSERT_TRUE(::CopyFileW((ProgramFolder() + L"JMUsbDll.dll").c_str(), beside.c_str(), FALSE));
    // The ordinary search would take it from the program's folder.
    HMODULE ordinary = ::LoadLibraryW(L"velquora-beside.dll");
    ASSERT_NE(ordinary, nullptr) << "the loader should find a library beside the program";
    ::FreeLibrary(ordinary);

    ::SetLastError(0xDEADBEEF);
    // The ordinary load was released first, because a module still in memory could be found by its
    // name without any search.
    HMODULE system = base::LoadSystemLibrary(L"velquora-beside.dll");
    EXPECT_EQ(system, nullptr);
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    if (system != nullptr) {
        ::FreeLibrary(system);
    }
    EXPECT_TRUE(::DeleteFileW(beside.c_str()));
}

}  // namespace
