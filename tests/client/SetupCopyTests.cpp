// The set-up's copy from a drive's folder, apart from any window: only the catalog's files, each
// checked through the one handle it is read by, nothing placed when one does not match, and the
// client accepted only as the very program the build finished.

#include "TestText.h"
#include "TestFolders.h"
#include "base/FileDigest.h"
#include "client/guard/OwnDigest.h"
#include "client/guard/SetupCatalog.h"
#include "client/guard/VerifiedCopy.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// The fixture does not create this folder. A test that wants a drive has to write files into it,
// and MissingDriveFolderFails relies on its absence.
const std::wstring kSource = L"C:\\SetupCopyTests\\drive\\windows";
const std::wstring kDestination = L"C:\\SetupCopyTests\\program";

using testsupport::Narrow;

std::string HexOf(const std::string& content) {
    Sha256Digest digest{};
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_EQ(HashBytes(reinterpret_cast<const std::uint8_t*>(content.data()), content.size(), digest),
              static_cast<DWORD>(ERROR_SUCCESS));
    return DigestHex(digest);
}

bool WriteFile(const std::wstring& path, const std::string& content) {
    // The search starts at index 3 to step over "C:\", then creates each parent in turn: for
    // C:\SetupCopyTests\drive\windows\Server.exe these are SetupCopyTests, drive and windows. No
    // separator follows the file name, so it never becomes a folder. Results are ignored because a
    // parent often exists already; a parent that is really missing shows up when the stream fails
    // to open.
    for (std::size_t separator = path.find(L'\\', 3); separator != std::wstring::npos;
         separator = path.find(L'\\', separator + 1)) {
        ::CreateDirectoryW(path.substr(0, separator).c_str(), nullptr);
    }
    std::ofstream out(Narrow(path), std::ios::binary);
    out << content;
    return static_cast<bool>(out);
}

std::optional<std::string> ReadFile(const std::wstring& path) {
    std::ifstream in(Narrow(path), std::ios::binary);
    // A file that cannot be opened gives nullopt, while an empty file gives an empty string, so
    // the tests can tell the two apart.
    if (!in) {
        return std::nullopt;
    }
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Names of everything below `folder`, relative to it.
void ListFiles(const std::wstring& folder, const std::wstring& prefix, std::vector<std::wstring>& names) {
    WIN32_FIND_DATAW entry{};
    HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &entry);
    // A folder that is missing or cannot be listed adds no names, so to the caller it looks the
    // same as an empty one.
    if (find == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        const std::wstring name = entry.cFileName;
        // Following these two entries would recurse into the same folder or its parent without
        // end.
        if (name == L"." || name == L"..") {
            continue;
        }
        // Folders are walked but not listed themselves, so an empty folder left behind does not
        // show in the result. The prefix grows with the depth: "skin\", then "skin\language\",
        // which yields "skin\language\English.ini".
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            ListFiles(folder + L"\\" + name, prefix + name + L"\\", names);
        } else {
            names.push_back(prefix + name);
        }
    } while (::FindNextFileW(find, &entry));
    ::FindClose(find);
}

std::vector<std::wstring> FilesIn(const std::wstring& folder) {
    std::vector<std::wstring> names;
    ListFiles(folder, L"", names);
    // The order in which the system returns entries depends on the file system, so the names are
    // sorted to compare equal to a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// A small catalog like the build's: two exact files (one in a subfolder) and a library with two
// accepted versions.
const std::map<std::wstring, std::string> kGenuine = {
    {L"Server.exe", "MZ genuine server"},
    {L"skin\\language\\English.ini", "[Fields]\r\nAppName=VELQUORA SSD\r\n"},
    {L"Bridge.dll", "MZ bridge library, first accepted version"},
};

// The digests are computed from kGenuine, so changing a content there keeps catalog and drive in
// step. Bridge.dll has its genuine digest second in the list, so a copy that compared only the
// first digest would fail the plain all-genuine case. It is also the last entry, which lets a
// mismatch in it show whether the files before it were already placed.
SetupCatalog TestCatalog() {
    SetupCatalog catalog;
    catalog.files.push_back({L"Server.exe", {HexOf(kGenuine.at(L"Server.exe"))}, false});
    catalog.files.push_back(
        {L"skin\\language\\English.ini", {HexOf(kGenuine.at(L"skin\\language\\English.ini"))}, false});
    catalog.files.push_back(
        {L"Bridge.dll", {HexOf("MZ bridge library, second accepted version"), HexOf(kGenuine.at(L"Bridge.dll"))},
         false});
    return catalog;
}

class SetupCopyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears what an interrupted earlier run may have left. CreateDirectoryW fails on an
        // existing folder, so the next assertion also proves that the old tree is gone.
        testsupport::DeleteFolderTree(L"C:\\SetupCopyTests");
        ASSERT_TRUE(::CreateDirectoryW(L"C:\\SetupCopyTests", nullptr));
        ASSERT_TRUE(::CreateDirectoryW(kDestination.c_str(), nullptr));
    }
    void TearDown() override { testsupport::DeleteFolderTree(L"C:\\SetupCopyTests"); }

    void DriveCarriesGenuineFiles() {
        for (const auto& [name, content] : kGenuine) {
            ASSERT_TRUE(WriteFile(kSource + L"\\" + name, content));
        }
    }
};

// One drive and what the copy must make of it. The placed names must be in the sorted order of
// FilesIn and must be keys of kGenuine, because the test looks up their expected content there.
struct DriveCase {
    const char* name;
    const wchar_t* file;       // a file of the drive written with other content (null: none)
    const char* content;
    SetupCopyOutcome outcome;
    const wchar_t* stoppedBy;  // the catalog name the result names
    std::vector<std::wstring> placed;
};

// SetupCopyTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class SetupCopyDriveCases : public SetupCopyTest, public ::testing::WithParamInterface<DriveCase> {};

TEST_P(SetupCopyDriveCases, PlacesOnlyCheckedCatalogFiles) {
    const DriveCase& drive = GetParam();
    DriveCarriesGenuineFiles();
    // Written after the genuine files, so a catalog name overwrites its genuine content, while any
    // other name becomes an extra file on the drive.
    if (drive.file != nullptr) {
        ASSERT_TRUE(WriteFile(kSource + L"\\" + drive.file, drive.content));
    }
    const SetupCopyResult result = CopyVerifiedFiles(kSource, kDestination, TestCatalog());
    EXPECT_EQ(result.outcome, drive.outcome) << result.error;
    EXPECT_EQ(result.file, drive.stoppedBy);
    // The whole folder is compared, not just the expected names, so an extra file, a leftover
    // temporary or a partial copy fails the case too.
    EXPECT_EQ(FilesIn(kDestination), drive.placed);
    for (const std::wstring& name : drive.placed) {
        EXPECT_EQ(ReadFile(kDestination + L"\\" + name), kGenuine.at(name)) << Narrow(name);
    }
}

// Sorted by character code, where capitals come before small letters: B (66), S (83), s (115).
const std::vector<std::wstring> kAllPlaced = {L"Bridge.dll", L"Server.exe", L"skin\\language\\English.ini"};

INSTANTIATE_TEST_SUITE_P(
    Cases, SetupCopyDriveCases,
    ::testing::Values(
        DriveCase{"AllGenuine", nullptr, nullptr, SetupCopyOutcome::Copied, L"", kAllPlaced},
        DriveCase{"ForeignLibrary", L"Bridge.dll", "MZ somebody's library", SetupCopyOutcome::Unverified,
                  L"Bridge.dll", {}},
        DriveCase{"ChangedLanguageFile", L"skin\\language\\English.ini", "[Fields]\r\nAppName=Evil\r\n",
                  SetupCopyOutcome::Unverified, L"skin\\language\\English.ini", {}},
        DriveCase{"ExtraLibraryIsNotCopied", L"version.dll", "MZ planted beside the programs",
                  SetupCopyOutcome::Copied, L"", kAllPlaced},
        DriveCase{"ExtraInSubfolderIsNotCopied", L"skin\\language\\Evil.ini", "[Fields]", SetupCopyOutcome::Copied,
                  L"", kAllPlaced},
        DriveCase{"EmptyServer", L"Server.exe", "", SetupCopyOutcome::Unverified, L"Server.exe", {}}),
    [](const ::testing::TestParamInfo<DriveCase>& info) { return std::string(info.param.name); });

TEST_F(SetupCopyTest, EveryAcceptedVersionOfTheLibraryIsTaken) {
    DriveCarriesGenuineFiles();
    // This content matches the first digest listed for Bridge.dll; the genuine content used
    // elsewhere matches the second, so together the tests reach both.
    ASSERT_TRUE(WriteFile(kSource + L"\\Bridge.dll", "MZ bridge library, second accepted version"));
    EXPECT_EQ(CopyVerifiedFiles(kSource, kDestination, TestCatalog()).outcome, SetupCopyOutcome::Copied);
    EXPECT_EQ(ReadFile(kDestination + L"\\Bridge.dll"), "MZ bridge library, second accepted version");
}

TEST_F(SetupCopyTest, FileTheDriveLacksIsSkippedAndWhatTheFolderHasStays) {
    // Only Server.exe is on the drive, so the other two catalog files are absent from it. The
    // older Bridge.dll in the folder carries content that differs from kGenuine, which would
    // reveal any overwrite.
    ASSERT_TRUE(WriteFile(kSource + L"\\Server.exe", kGenuine.at(L"Server.exe")));
    ASSERT_TRUE(WriteFile(kDestination + L"\\Bridge.dll", "MZ bridge library, second accepted version"));
    EXPECT_EQ(CopyVerifiedFiles(kSource, kDestination, TestCatalog()).outcome, SetupCopyOutcome::Copied);
    EXPECT_EQ(FilesIn(kDestination), (std::vector<std::wstring>{L"Bridge.dll", L"Server.exe"}));
    EXPECT_EQ(ReadFile(kDestination + L"\\Bridge.dll"), "MZ bridge library, second accepted version");
}

TEST_F(SetupCopyTest, ForeignFileInTheFolderIsReplaced) {
    DriveCarriesGenuineFiles();
    ASSERT_TRUE(WriteFile(kDestination + L"\\Server.exe", "MZ planted in the folder"));
    EXPECT_EQ(CopyVerifiedFiles(kSource, kDestination, TestCatalog()).outcome, SetupCopyOutcome::Copied);
    EXPECT_EQ(ReadFile(kDestination + L"\\Server.exe"), kGenuine.at(L"Server.exe"));
    EXPECT_EQ(FilesIn(kDestination), kAllPlaced) << "a temporary file was left";
}

// A program that runs from the folder cannot be replaced; being the right one, it is left alone.
TEST_F(SetupCopyTest, MatchingFileInUseStays) {
    DriveCarriesGenuineFiles();
    ASSERT_TRUE(WriteFile(kDestination + L"\\Server.exe", kGenuine.at(L"Server.exe")));
    // Stands for the running program: the handle shares reading but neither writing nor deletion,
    // so other code can read and check the file but cannot overwrite, rename or delete it. The
    // copy can therefore succeed only by leaving the file in place.
    HANDLE running = ::CreateFileW((kDestination + L"\\Server.exe").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(running, INVALID_HANDLE_VALUE);
    const SetupCopyResult result = CopyVerifiedFiles(kSource, kDestination, TestCatalog());
    ::CloseHandle(running);
    EXPECT_EQ(result.outcome, SetupCopyOutcome::Copied) << result.error;
    EXPECT_EQ(FilesIn(kDestination), kAllPlaced);
}

// Between the check and the copy nobody can change the file: it is read once, through a handle
// that shares reading only, and the bytes checked are the bytes written.
TEST_F(SetupCopyTest, FileCannotBeSwappedWhileItIsCheckedAndCopied) {
    DriveCarriesGenuineFiles();
    const std::wstring source = kSource + L"\\Server.exe";
    std::vector<DWORD> refusals;
    SetupCopyHooks hooks;
    // The hook runs while the copy holds its source handle open, which is the moment a swap would
    // have to happen. It adds two results for Server.exe, first the write attempt and then the
    // rename, and ignores the other files.
    hooks.sourceOpened = [&](const std::wstring& name, HANDLE) {
        if (name != L"Server.exe") {
            return;
        }
        // Sharing both reading and writing keeps this request from clashing with the copy's own
        // read access, so a sharing refusal comes from what the copy's handle does not share.
        HANDLE writer = ::CreateFileW(source.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
        refusals.push_back(writer == INVALID_HANDLE_VALUE ? ::GetLastError() : ERROR_SUCCESS);
        // If the open did succeed, the bytes are really changed, so the comparison of the placed
        // file at the end can show whether the swap got through.
        if (writer != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            ::WriteFile(writer, "MZ swapped", 10, &written, nullptr);
            ::CloseHandle(writer);
        }
        // The second way in does not open the file for writing but puts another file under its
        // name. Replacing an open file this way needs that handle to share deletion.
        ASSERT_TRUE(WriteFile(kSource + L"\\Swap.exe", "MZ swapped in by rename"));
        const BOOL renamed =
            ::MoveFileExW((kSource + L"\\Swap.exe").c_str(), source.c_str(), MOVEFILE_REPLACE_EXISTING);
        refusals.push_back(renamed ? ERROR_SUCCESS : ::GetLastError());
    };
    const SetupCopyResult result = CopyVerifiedFiles(kSource, kDestination, TestCatalog(), hooks);
    // Two entries mean the hook saw Server.exe exactly once, so the file was opened for a single
    // pass. The assertion is fatal because the next lines index the vector.
    ASSERT_EQ(refusals.size(), 2u);
    EXPECT_NE(refusals[0], static_cast<DWORD>(ERROR_SUCCESS)) << "the file could be opened for writing";
    EXPECT_NE(refusals[1], static_cast<DWORD>(ERROR_SUCCESS)) << "the file could be replaced";
    EXPECT_EQ(result.outcome, SetupCopyOutcome::Copied);
    EXPECT_EQ(ReadFile(kDestination + L"\\Server.exe"), kGenuine.at(L"Server.exe"));
}

// With no drive folder at all the copy must fail, unlike a single missing file in an existing
// folder, which is skipped.
TEST_F(SetupCopyTest, MissingDriveFolderFails) {
    const SetupCopyResult result = CopyVerifiedFiles(kSource, kDestination, TestCatalog());
    EXPECT_EQ(result.outcome, SetupCopyOutcome::Failed);
    EXPECT_EQ(result.error, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_TRUE(FilesIn(kDestination).empty());
}

// The client built with this suite, as the build finished it: its own digest in its slot.
class OwnDigestTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::optional<std::string> client = ReadFile(testsupport::ProgramFolderWithSlash() + L"VelquoraSSD.exe");
        ASSERT_TRUE(client.has_value());
        bytes_.assign(client->begin(), client->end());
        const std::string marker = "VelquoraOwnSha2:";
        const auto found = std::search(bytes_.begin(), bytes_.end(), marker.begin(), marker.end());
        ASSERT_NE(found, bytes_.end());
        // The slot starts right behind the marker's 16 characters: a marker found at offset 1000
        // puts it at 1016. The expected digest is read from there rather than computed, so the
        // first check in the test proves that the build wrote a digest that fits the file.
        slot_ = static_cast<std::size_t>(found - bytes_.begin()) + marker.size();
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(slot_), digest_.size(), digest_.begin());
    }
    std::vector<std::uint8_t> bytes_;
    std::size_t slot_ = 0;
    Sha256Digest digest_{};
};

TEST_F(OwnDigestTest, TheBuiltClientIsAcceptedAsItselfAndNothingElse) {
    // Kept to show that the check leaves its input as it was, and as a clean base for each altered
    // copy below.
    const std::vector<std::uint8_t> original = bytes_;
    EXPECT_TRUE(IsSelfDigestedAs(bytes_, digest_));
    EXPECT_EQ(bytes_, original) << "the check changed the bytes it was given";

    std::vector<std::uint8_t> changed = original;
    // Flipping one bit with XOR always changes the byte, whatever its value, and keeps the file's
    // size.
    changed[changed.size() / 2] ^= 0x01;
    EXPECT_FALSE(IsSelfDigestedAs(changed, digest_)) << "a changed byte was accepted";

    std::vector<std::uint8_t> otherSlot = original;
    // Here the file's slot disagrees with the expected digest; further down the file is intact and
    // the expected digest is altered instead. Both sides have to match.
    otherSlot[slot_] ^= 0x01;
    EXPECT_FALSE(IsSelfDigestedAs(otherSlot, digest_)) << "another digest in the slot was accepted";

    Sha256Digest other = digest_;
    other[0] ^= 0x01;
    EXPECT_FALSE(IsSelfDigestedAs(bytes_, other));
    EXPECT_FALSE(IsSelfDigestedAs(bytes_, Sha256Digest{})) << "an unfinished build accepts nothing";

    // A second marker would let a file carry one digest and be hashed around another.
    std::vector<std::uint8_t> twoMarkers = original;
    const std::string marker = "VelquoraOwnSha2:";
    twoMarkers.insert(twoMarkers.end(), marker.begin(), marker.end());
    EXPECT_FALSE(IsSelfDigestedAs(twoMarkers, digest_));
}

// The build's catalog names every file the set-up may copy, and the test build accepts the
// emulator's library beside it.
TEST(BuiltSetupCatalogTest, NamesTheSuiteAndAcceptsTheBuiltFiles) {
    const SetupCatalog& catalog = BuiltSetupCatalog();
    for (const wchar_t* name : {L"VelquoraSSD.exe", L"VelquoraSSDServer.exe", L"VelquoraSSD_Clear.exe",
                                L"VelquoraSSDLauncher.exe", L"JMUsbDll.dll", L"skin\\res.xml",
                                L"skin\\main_device.xml", L"skin\\DeviceItem.xml", L"skin\\images\\logo.png",
                                L"skin\\language\\English.ini", L"skin\\language\\Chinese.ini",
                                L"skin\\language\\Japan.ini", L"skin\\language\\Deusce.ini",
                                L"skin\\language\\France.ini", L"skin\\language\\Spain.ini",
                                L"skin\\language\\Italy.ini"}) {
        // Not fatal, so one run reports every name the catalog lacks.
        EXPECT_NE(catalog.Find(name), nullptr) << Narrow(name);
    }
    // Samples a program, a library and a language file from the built folder, and checks their
    // real bytes against the entries the build recorded.
    for (const wchar_t* name : {L"VelquoraSSDServer.exe", L"JMUsbDll.dll", L"skin\\language\\English.ini"}) {
        const std::optional<std::string> content = ReadFile(testsupport::ProgramFolderWithSlash() + name);
        ASSERT_TRUE(content.has_value()) << Narrow(name);
        std::vector<std::uint8_t> bytes(content->begin(), content->end());
        EXPECT_TRUE(SetupCatalog::Accepts(*catalog.Find(name), bytes)) << Narrow(name);
    }
    // This test program is no client: its own slot was never written, so it accepts no client.
    const std::optional<std::string> client = ReadFile(testsupport::ProgramFolderWithSlash() + L"VelquoraSSD.exe");
    ASSERT_TRUE(client.has_value());
    std::vector<std::uint8_t> bytes(client->begin(), client->end());
    EXPECT_FALSE(SetupCatalog::Accepts(*catalog.Find(L"VelquoraSSD.exe"), bytes));
}

}  // namespace
