// The bridge library is taken from the program folder only while that folder is ours: a marker
// library planted there as JMUsbDll.dll tells whether it was loaded. A program that runs from
// elsewhere (the client on a drive's CD unit) takes the library beside it. Owners and rights that
// Wine does not keep are given through the reader; a world-writable folder is also made for real.

#include "TestText.h"
#include "common/ProgramFolder.h"
#include "common/SdkBinding.h"

#include "base/FileDigest.h"
#include "base/FolderTree.h"
#include "base/Win32Handles.h"

#include "ScriptedSecurity.h"
#include "TestFolders.h"
#include "TestSupport.h"
#include "UnixLinks.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <cstdint>
#include <functional>
#include <vector>
#include <string>

namespace {

using testsupport::EntryExists;
using testsupport::WaitFor;
using testsupport::kOtherUserSid;

using testsupport::Narrow;

std::wstring ModulePath(HMODULE module) {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(module, path, MAX_PATH);
    return std::wstring(path, length);
}

std::wstring Upper(std::wstring text) {
    for (wchar_t& c : text) {
        c = static_cast<wchar_t>(std::towupper(c));
    }
    return text;
}

// <root>\Halvenmoor\VelquoraSSD made as the set-up makes it, and <root>\cd\windows standing for a
// drive's CD unit, each with the marker library as JMUsbDll.dll.
class ProgramFolderLibrary : public ::testing::Test {
public:
    void SetUp() override {
        root_ = testsupport::TemporaryFolderFor(L"velquora-librarysource");
        folder_ = root_ + L"\\Halvenmoor\\VelquoraSSD";
        elsewhere_ = root_ + L"\\cd\\windows";
        CleanUp();
        // No bridge library may be loaded yet (an earlier test's may still be going away).
        ASSERT_TRUE(WaitFor([] { return ::GetModuleHandleW(L"JMUsbDll") == nullptr; }, testsupport::kJobReportsMs));
        ASSERT_TRUE(testsupport::MakeTestFolder(root_));
        ASSERT_TRUE(program_folder::SecureProgramFolder(folder_).ok());
        ASSERT_TRUE(testsupport::MakeTestFolder(root_ + L"\\cd"));
        ASSERT_TRUE(testsupport::MakeTestFolder(elsewhere_));
        const std::wstring marker = testsupport::ProgramFolderWithSlash() + L"library_marker.dll";
        for (const std::wstring& folder : {folder_, elsewhere_}) {
            ASSERT_TRUE(::CopyFileW(marker.c_str(), (folder + L"\\JMUsbDll.dll").c_str(), FALSE)) << Narrow(folder);
        }
    }
    void TearDown() override { CleanUp(); }

    void CleanUp() {
        base::FolderTreeOptions options;
        options.clearReadOnly = true;
        (void)base::RemoveFolderTree(root_, options);
    }

    // Loads through a source for a program in `ownFolder`; true when the marker in that folder was
    // loaded. The module is freed again.
    bool LoadsMarkerFrom(const std::wstring& ownFolder, base::SecurityReader& reader,
                         std::vector<std::string> accepted = {}) {
        const std::wstring marked = ownFolder + L"\\JMUsbDll.dll.loaded";
        ::DeleteFileW(marked.c_str());
        sdk::SystemLibrarySource source(ownFolder, folder_, reader, std::move(accepted));
        base::UniqueModule module(source.Load());
        const std::wstring loadedFrom = module ? ModulePath(module.get()) : std::wstring();
        const bool marker = EntryExists(marked);
        EXPECT_EQ(marker, module && Upper(loadedFrom) == Upper(ownFolder + L"\\JMUsbDll.dll")) << Narrow(loadedFrom);
        module.reset();
        EXPECT_TRUE(WaitFor([] { return ::GetModuleHandleW(L"JMUsbDll") == nullptr; }, testsupport::kJobReportsMs));
        return marker;
    }

    std::wstring root_;
    std::wstring folder_;
    std::wstring elsewhere_;
};

TEST_F(ProgramFolderLibrary, TheProgramFoldersLibraryIsLoadedOnlyWhileTheFolderIsOurs) {
    const std::wstring userFile = L"O:" + std::wstring(kOtherUserSid) + L"D:AI(A;ID;FA;;;SY)(A;ID;FA;;;BA)";
    struct Case {
        const char* name;
        std::function<void(ProgramFolderLibrary&, testsupport::ScriptedSecurityReader&)> prepare;
        bool loaded;
    };
    const Case cases[] = {
        {"ours", [](ProgramFolderLibrary&, testsupport::ScriptedSecurityReader&) {}, true},
        {"a planted library owned by another user",
         [&](ProgramFolderLibrary& t, testsupport::ScriptedSecurityReader& reader) {
             reader.Report(t.folder_ + L"\\JMUsbDll.dll", userFile);
         },
         false},
        {"the folder made in advance by another user",
         [&](ProgramFolderLibrary& t, testsupport::ScriptedSecurityReader& reader) {
             reader.Report(t.folder_, L"O:" + std::wstring(kOtherUserSid) + L"D:AI(A;OICIID;FA;;;SY)");
         },
         false},
        {"Users may write the vendor folder",
         [](ProgramFolderLibrary& t, testsupport::ScriptedSecurityReader& reader) {
             reader.Report(t.root_ + L"\\Halvenmoor", std::wstring(program_folder::kFolderSddl) + L"(A;OICI;FA;;;BU)");
         },
         false},
        {"a volume that reports Administrators for a folder of ours",
         [](ProgramFolderLibrary& t, testsupport::ScriptedSecurityReader& reader) {
             // The test's folders are its user's as Wine reports them: not ours then.
             if (testsupport::SystemSddlOf(t.folder_).rfind(L"O:BA", 0) != 0) {
                 reader.ReportForProbes(program_folder::kFolderSddl);
             }
         },
         testsupport::SystemSddlOf(folder_).rfind(L"O:BA", 0) == 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ScriptedSecurityReader reader;
        c.prepare(*this, reader);
        EXPECT_EQ(LoadsMarkerFrom(folder_, reader), c.loaded);
        // The program folder named in other letters is the same folder.
        EXPECT_EQ(LoadsMarkerFrom(Upper(folder_), reader), c.loaded);
    }
}

TEST_F(ProgramFolderLibrary, AWorldWritableProgramFolderIsNotLoadedFrom) {
    const std::string unixFolder = testsupport::UnixPath(folder_);
    if (unixFolder.empty()) {
        GTEST_SKIP() << "not under Wine: no mode bits to set";
    }
    base::SystemSecurityReader system;
    ASSERT_TRUE(LoadsMarkerFrom(folder_, system));
    // Wine makes the DACL from the mode bits: world-writable gives Everyone write.
    ASSERT_TRUE(testsupport::RunUnixToolUntil("/bin/chmod 0777 \"" + unixFolder + "\"", [&] {
        return program_folder::CheckProgramFolder(folder_, system).verdict == base::FolderVerdict::ForeignWriter;
    }));
    EXPECT_FALSE(LoadsMarkerFrom(folder_, system));
}

// The SHA-256 of a file, as the accepted list holds it; empty when it cannot be read.
std::string DigestOf(const std::wstring& path) {
    base::UniqueFileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                              nullptr));
    std::vector<std::uint8_t> bytes;
    Sha256Digest digest{};
    if (!file || ReadWholeFile(file.get(), 64u * 1024 * 1024, bytes) != ERROR_SUCCESS ||
        HashBytes(bytes.data(), bytes.size(), digest) != ERROR_SUCCESS) {
        return {};
    }
    return DigestHex(digest);
}

TEST_F(ProgramFolderLibrary, AProgramElsewhereLoadsTheLibraryBesideItOnlyWhenItsDigestIsAccepted) {
    const std::string marker = DigestOf(elsewhere_ + L"\\JMUsbDll.dll");
    ASSERT_EQ(marker.size(), 64u);
    const std::string emulator = DigestOf(testsupport::ProgramFolderWithSlash() + L"JMUsbDll.dll");
    struct Case {
        const char* name;
        std::vector<std::string> accepted;
        bool loaded;
    };
    const Case cases[] = {
        {"nothing accepted, as in the release", {}, false},
        {"another library accepted", {emulator.empty() ? std::string(64, 'a') : emulator}, false},
        {"the library beside it accepted", {emulator, marker}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Whatever the program folder is like: a program on the drive looks only at the digest.
        testsupport::ScriptedSecurityReader reader;
        EXPECT_EQ(LoadsMarkerFrom(elsewhere_, reader, c.accepted), c.loaded);
        reader.Report(folder_ + L"\\JMUsbDll.dll",
                      L"O:" + std::wstring(kOtherUserSid) + L"D:AI(A;ID;FA;;;SY)(A;ID;FA;;;BA)");
        EXPECT_EQ(LoadsMarkerFrom(elsewhere_, reader, c.accepted), c.loaded);
        // The program folder's own rule does not change with the list.
        EXPECT_FALSE(LoadsMarkerFrom(folder_, reader, c.accepted));
    }
}

TEST_F(ProgramFolderLibrary, TheAcceptedLibraryIsHeldUntilItIsLoaded) {
    // The check holds the file with read sharing only: while another process may write it, it
    // is not taken.
    const std::string accepted = DigestOf(elsewhere_ + L"\\JMUsbDll.dll");
    ASSERT_EQ(accepted.size(), 64u);
    base::UniqueFileHandle writer(::CreateFileW((elsewhere_ + L"\\JMUsbDll.dll").c_str(), GENERIC_WRITE,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(writer);
    testsupport::ScriptedSecurityReader reader;
    EXPECT_FALSE(LoadsMarkerFrom(elsewhere_, reader, {accepted}));
    writer.reset();
    EXPECT_TRUE(LoadsMarkerFrom(elsewhere_, reader, {accepted}));
}

}  // namespace
