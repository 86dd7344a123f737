// The program folder's rights and the rule that a folder found there is never adopted. Folders are
// real (a root of the test's own stands for ProgramData) and are removed and made anew for real;
// owners and rights that Wine does not keep are given through the reader, as SDDL. The descriptor
// each folder is made with is recorded by the writer, since Wine does not keep that either.

#include "TestText.h"
#include "common/ProgramFolder.h"

#include "base/FolderTree.h"

#include "ScriptedSecurity.h"
#include "TestFolders.h"
#include "UnixLinks.h"

#include <gtest/gtest.h>

#include <sddl.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using program_folder::FolderSecurityWriter;
using testsupport::EntryExists;
using testsupport::kOtherUserSid;

// Tests SecureProgramFolder, which makes the vendor and program folders with fixed rights, and
// CheckProgramFolder, which judges whether what stands there is ours. The fixture gives each test
// a real tree under a temporary root. A test prepares that tree, scripts owners and rights for
// chosen paths through a ScriptedSecurityReader, runs the set-up, often with a RecordingWriter,
// and compares the status, the recorded calls and what is left on disk. Calls without a reader use
// what the volume itself reports. Table cases that work on the disk share one fixture object, so
// each cleans up and rebuilds the tree first.
std::wstring ToSddl(PSECURITY_DESCRIPTOR descriptor) {
    wchar_t* text = nullptr;
    // Only the owner and the DACL are asked for, so a group or an audit list cannot disturb the
    // text comparisons.
    if (!::ConvertSecurityDescriptorToStringSecurityDescriptorW(
            descriptor, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr)) {
        // A failure becomes text that equals no expected descriptor, so the comparison fails and
        // shows the error code.
        return L"<error " + std::to_wstring(::GetLastError()) + L">";
    }
    // Copied before the system's buffer is released with LocalFree.
    std::wstring result = text;
    ::LocalFree(text);
    return result;
}

using testsupport::Narrow;

// What Windows reports for a folder an ordinary user made in ProgramData, and for a file they put
// in it: their own, with ProgramData's inherited entries.
const std::wstring kUserMadeFolder = L"O:" + std::wstring(kOtherUserSid) +
                                     L"D:AI(A;OICIID;FA;;;SY)(A;OICIID;FA;;;BA)(A;OICIIOID;GA;;;CO)"
                                     L"(A;OICIID;0x1200a9;;;BU)(A;CIID;0x116;;;BU)";
// The entry for Users grants only 0x1200a9, read and execute, so it is the owner that makes this
// file foreign; the tests expect ForeignOwner for it.
const std::wstring kUserMadeFile =
    L"O:" + std::wstring(kOtherUserSid) + L"D:AI(A;ID;FA;;;SY)(A;ID;FA;;;BA)(A;ID;0x1200a9;;;BU)";
// The descriptor the product code itself uses. Its DACL comes last, so a case can append one more
// entry to the text.
const std::wstring kOurs = program_folder::kFolderSddl;

// Records every folder created, with its descriptor as SDDL; creates it for real unless a scripted
// answer says otherwise.
class RecordingWriter final : public FolderSecurityWriter {
public:
    struct Call {
        std::wstring folder;
        std::wstring sddl;
    };
    std::vector<Call> calls;
    std::vector<DWORD> answers;                              // per call, in order; past the end: real
    std::function<void(const std::wstring&)> beforeCreate;  // what happens just before

    // Gathered over every call with "and": one descriptor without protection turns it false for
    // good. It also stays true when nothing was created, so a test must check the number of calls
    // as well.
    bool protectedDacl = true;
    bool creatorOwnerSeen = false;
    // The union of what all the descriptors grant to Users, so a right given on either folder
    // shows.
    ACCESS_MASK usersMask = 0;

    DWORD Create(const std::wstring& folder, PSECURITY_DESCRIPTOR descriptor) override {
        // Recorded before anything can fail, so a creation answered with a scripted error still
        // counts as a call.
        calls.push_back({folder, ToSddl(descriptor)});
        Inspect(descriptor);
        // Runs after the set-up has decided to create the folder and before it exists, which is
        // the moment when another process could get in first.
        if (beforeCreate) {
            beforeCreate(folder);
        }
        // The call is already in the list, so its position is the size less one. With answers =
        // {ERROR_ACCESS_DENIED}, call 0 is refused and call 1 creates for real.
        const std::size_t index = calls.size() - 1;
        // A scripted answer creates nothing on disk, even when it is a success code.
        return index < answers.size() ? answers[index] : system_.Create(folder, descriptor);
    }

private:
    // Returns void because the ASSERT macros need it. A failed one leaves only this function;
    // Create carries on, and the test is marked as failed.
    void Inspect(PSECURITY_DESCRIPTOR descriptor) {
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        ASSERT_TRUE(::GetSecurityDescriptorControl(descriptor, &control, &revision));
        protectedDacl = protectedDacl && (control & SE_DACL_PROTECTED) != 0;
        BOOL present = FALSE, defaulted = FALSE;
        PACL dacl = nullptr;
        ASSERT_TRUE(::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted));
        // A DACL that is present but null grants everyone full access, so it must not pass for a
        // list without entries.
        ASSERT_TRUE(present && dacl != nullptr);
        for (DWORD i = 0; i < dacl->AceCount; ++i) {
            void* ace = nullptr;
            ASSERT_TRUE(::GetAce(dacl, i, &ace));
            auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
            // The SID is stored inside the entry and runs on past the struct; SidStart is merely
            // its first part, so its address is the SID.
            PSID sid = &allowed->SidStart;
            if (::IsWellKnownSid(sid, WinCreatorOwnerSid)) {
                creatorOwnerSeen = true;
            }
            if (::IsWellKnownSid(sid, WinBuiltinUsersSid)) {
                usersMask |= allowed->Mask;
            }
        }
    }
    program_folder::SystemFolderSecurityWriter system_;
};

// <root>\Halvenmoor\VelquoraSSD in a root of the test's own, which stands for ProgramData, and a
// folder outside that links point to. Public: the cases of a table prepare it.
class ProgramFolderRule : public ::testing::Test {
public:
    void SetUp() override {
        root_ = linked_.path();
        vendor_ = root_ + L"\\Halvenmoor";
        folder_ = vendor_ + L"\\VelquoraSSD";
        outside_ = root_ + L"\\outside";
        // Clears what an interrupted earlier run may have left in the same place.
        CleanUp();
        ASSERT_TRUE(testsupport::MakeTestFolder(root_));
        ASSERT_TRUE(testsupport::MakeTestFolder(outside_));
        // The link tests look for this file afterwards, to see that a removal did not follow a
        // link out of the program folder.
        ASSERT_TRUE(testsupport::WriteTestFile(outside_ + L"\\precious.txt", "precious"));
    }
    void TearDown() override { CleanUp(); }

    // Removes the whole tree, the outside folder included. The path members stay valid, but a case
    // must make root_ again before using them.
    void CleanUp() { linked_.Remove(); }

    void Link(const std::wstring& target, const std::wstring& linkPath) {
        // A failure here returns from this helper only. Callers that loop over cases ask
        // HasFatalFailure before they go on.
        ASSERT_TRUE(linked_.Link(target, linkPath)) << "cannot plant a link at " << Narrow(linkPath);
    }

    // Both folders as the set-up makes them, with the programs' files in the program folder.
    void MakeOurs() {
        // Goes through the real set-up with its default reader and writer, so the root must be
        // acceptable as the volume reports it; scripted answers play no part.
        ASSERT_TRUE(program_folder::SecureProgramFolder(folder_).ok());
        ASSERT_TRUE(testsupport::MakeTestFolder(folder_ + L"\\skin"));
        for (const wchar_t* file : {L"\\VelquoraSSDServer.exe", L"\\JMUsbDll.dll", L"\\skin\\main.xml"}) {
            ASSERT_TRUE(testsupport::WriteTestFile(folder_ + file, "ours"));
        }
    }

    // Plain folders, as an ordinary user would make them in ProgramData.
    void MakeInAdvance(const std::wstring& folder) { ASSERT_TRUE(testsupport::MakeTestFolder(folder)); }

    // Takes no scripted reader on purpose: the answer rests on the real folders alone.
    [[nodiscard]] bool OursAsTheSystemReportsIt() const { return program_folder::IsProgramFolderOurs(folder_); }

    std::wstring root_;
    std::wstring vendor_;
    std::wstring folder_;
    std::wstring outside_;
    testsupport::LinkedTestRoot linked_{testsupport::TemporaryFolderFor(L"velquora-programdata")};
};

TEST_F(ProgramFolderRule, TheDescriptorGivesUsersReadAndExecuteOnlyUnderAProtectedDacl) {
    RecordingWriter writer;
    testsupport::ScriptedSecurityReader reader;
    const program_folder::FolderStatus status = program_folder::SecureProgramFolder(folder_, writer, reader);
    ASSERT_TRUE(status.ok()) << status.error << " at " << Narrow(status.folder);
    // The vendor folder comes first because the program folder is made inside it.
    ASSERT_EQ(writer.calls.size(), 2u);
    EXPECT_EQ(Narrow(writer.calls[0].folder), Narrow(vendor_));
    EXPECT_EQ(Narrow(writer.calls[1].folder), Narrow(folder_));
    for (const RecordingWriter::Call& call : writer.calls) {
        // The P after D: marks the DACL as protected. System and Administrators get full access,
        // Users 0x1200a9, and OICI hands each entry on to files and folders made inside.
        EXPECT_EQ(Narrow(call.sddl), "O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)");
    }
    EXPECT_TRUE(writer.protectedDacl) << "inherited ProgramData entries must not flow in";
    EXPECT_FALSE(writer.creatorOwnerSeen) << "a creator of a file must not own rights over it";
    // Every right that would let Users change, delete or take over something, with the generic
    // rights that would include them.
    const ACCESS_MASK writes = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES | DELETE |
                               FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
    EXPECT_EQ(writer.usersMask & writes, 0u) << std::hex << writer.usersMask;
    // The exact mask is checked too: 0x120089 for reading and 0x1200a0 for executing combine to
    // 0x1200a9.
    EXPECT_EQ(writer.usersMask, static_cast<ACCESS_MASK>(FILE_GENERIC_READ | FILE_GENERIC_EXECUTE));
    // What the writer made is ours as the volume reports it.
    EXPECT_TRUE(OursAsTheSystemReportsIt());
}

TEST_F(ProgramFolderRule, AFolderThatIsNotOursIsRemovedAndMadeAnewBeforeUse) {
    // UnixPath gives an empty text where there is no Unix path behind the folder, and that is
    // taken to mean real Windows.
    const bool underWine = !testsupport::UnixPath(root_).empty();
    struct Case {
        const char* name;
        // The fixture is passed in because the lambdas in the table capture nothing of the test.
        std::function<void(ProgramFolderRule&, testsupport::ScriptedSecurityReader&)> prepare;
        std::vector<std::wstring> created;  // "V": the vendor folder, "F": the program folder
        std::vector<std::wstring> gone;     // below the root
        std::vector<std::wstring> kept;     // below the root
        bool onlyUnderWine = false;
    };
    // These two are paths below the root. The quoted "V" and "F" in the created lists are only
    // labels for the two folders.
    const std::wstring F = L"\\Halvenmoor\\VelquoraSSD";
    const std::wstring V = L"\\Halvenmoor";
    // The created list tells how far a fault reaches. A fault in the program folder or anything
    // inside it remakes that folder alone, {F}. A fault in the vendor folder remakes both, {V, F},
    // since the program folder goes with its parent. An empty list means that everything was kept.
    const Case cases[] = {
        {"nothing there", [](ProgramFolderRule&, testsupport::ScriptedSecurityReader&) {}, {L"V", L"F"}, {}, {}},
        {"ours, with the programs' files",
         [](ProgramFolderRule& t, testsupport::ScriptedSecurityReader&) { t.MakeOurs(); },
         {},
         {},
         {F + L"\\VelquoraSSDServer.exe", F + L"\\JMUsbDll.dll", F + L"\\skin\\main.xml"}},
        {"the program folder made in advance, with a planted file",
         [](ProgramFolderRule& t, testsupport::ScriptedSecurityReader& reader) {
             // The set-up makes a proper vendor folder first; then only the program folder is
             // replaced by a plain one. RemoveDirectoryW takes empty folders only, which this one
             // still is.
             ASSERT_TRUE(program_folder::SecureProgramFolder(t.folder_).ok());
             ASSERT_TRUE(::RemoveDirectoryW(t.folder_.c_str()));
             t.MakeInAdvance(t.folder_);
             ASSERT_TRUE(testsupport::WriteTestFile(t.folder_ + L"\\notes.txt", "planted"));
             reader.Report(t.folder_, kUserMadeFolder);
             reader.Report(t.folder_ + L"\\notes.txt", kUserMadeFile);
         },
         {L"F"},
         {F + L"\\notes.txt"},
         {}},
        {"the program folder made in advance, with a planted JMUsbDll.dll",
         [](ProgramFolderRule& t, testsupport::ScriptedSecurityReader& reader) {
             t.MakeInAdvance(t.vendor_);
             reader.Report(t.vendor_, kOurs);  // the vendor folder as we make it
             t.MakeInAdvance(t.folder_);
             ASSERT_TRUE(testsupport::WriteTestFile(t.folder_ + L"\\JMUsbDll.dll", "planted library"));
             reader.Report(t.folder_, kUserMadeFolder);
             reader.Report(t.folder_ + L"\\JMUsbDll.dll", kUserMadeFile);
         },
         {L"F"},
         {F + L"\\JMUsbDll.dll"},
         {}},
        {"another owner under our rights",
         [](ProgramFolderRule& t, testsupport::ScriptedSecurityReader& reader) {
             t.MakeOurs();
             // The rights listed are harmless, with System and Administrators only and the DACL
             // protected, so the owner alone must be enough to condemn the folder.
             reader.Report(t.folder_, L"O:" + std::wstring(kOtherUserSid) + L"D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)");
         },
         {L"F"},
         {F + L"\\JMUsbDll.dll", F + L"\\skin"},
         {}},
        {"Users may write the program folder",
         [](ProgramFolderRule& t, testsupport::ScriptedSecurityReader& reader) {
             t.MakeOurs();
             // Our own descriptor with one writing entry for Users added, so nothing but that
             // entry can be the reason for the removal.
             reader.Report(t.folder_, kOurs + L"(A;OICI;0x1301bf;;;BU)");
         },
         {L"F"},
         {F + L"\\JMUsbDll.dll"},
         {}},
        {"Everyone may write the program folder, on disk",
         [](ProgramFolderRule& t, testsupport::ScriptedSecurityReader&) {
             t.MakeOurs();
             // Wine makes the DACL from the mode bits: world-writable gives Everyone write.
             ASSERT_TRUE(testsupport::RunUnixToolUntil(
                 "/bin/chmod 0777 \"" + testsupport::UnixPath(t.folder_) + "\"", [&] {
                     // Asked again until the volume shows the new mode, because chmod runs as a
                     // separate Unix program. Without the wait the set-up might still see the old
                     // rights.
                     base::SystemSecurityReader system;
                     return program_folder::CheckProgramFolder(t.folder_, system).verdict ==
                            base::FolderVerdict::ForeignWriter;
                 }));
         },
         {L"F"},
         {F + L"\\JMUsbDll.dll"},
         {},
         true},
        {"the program folder with an inherited entry",
         [](ProgramFolderRule& t, testsupport::ScriptedSecurityReader& reader) {
             t.MakeOurs();
             // Owner and trustees are as they should be. Only the missing protection and the ID
             // flag, which marks an inherited entry, are wrong.
             reader.Report(t.folder_, L"O:BAD:AI(A;OICI;FA;;;SY)(A;OICIID;FA;;;BA)");
         },
         {L"F"},
         {F + L"\\JMUsbDll.dll"},
         {}},
        {"a file inside owned by another user",
         [](ProgramFolderRule& t, testsupport::ScriptedSecurityReader& reader) {
             t.MakeOurs();
             // One foreign file condemns the whole folder: JMUsbDll.dll is ours, yet the case
             // expects it gone as well.
             reader.Report(t.folder_ + L"\\skin\\main.xml", kUserMadeFile);
         },
         {L"F"},
         {F + L"\\skin\\main.xml", F + L"\\JMUsbDll.dll"},
         {}},
        {"a folder inside that Everyone may change",
         [](ProgramFolderRule& t, testsupport::ScriptedSecurityReader& reader) {
             t.MakeOurs();
             reader.Report(t.folder_ + L"\\skin", L"O:BAD:AI(A;OICI;FA;;;WD)(A;OICIID;FA;;;BA)");
         },
         {L"F"},
         {F + L"\\skin", F + L"\\VelquoraSSDServer.exe"},
         {}},
        {"the vendor folder made in advance",
         [](ProgramFolderRule& t, testsupport::ScriptedSecurityReader& reader) {
             t.MakeOurs();
             // The program folder itself is in order here. It still has to go, because whoever
             // owns the parent can exchange what is in it.
             reader.Report(t.vendor_, kUserMadeFolder);
         },
         {L"V", L"F"},
         {F + L"\\JMUsbDll.dll"},
         {}},
        {"the vendor folder with an inherited entry",
         [](ProgramFolderRule& t, testsupport::ScriptedSecurityReader& reader) {
             t.MakeOurs();
             reader.Report(t.vendor_, L"O:BAD:AI(A;OICIID;FA;;;SY)(A;OICIID;FA;;;BA)");
         },
         {L"V", L"F"},
         {F + L"\\JMUsbDll.dll"},
         {}},
        {"what else the vendor folder holds is not judged",
         [](ProgramFolderRule& t, testsupport::ScriptedSecurityReader& reader) {
             t.MakeOurs();
             ASSERT_TRUE(testsupport::MakeTestFolder(t.vendor_ + L"\\Other"));
             ASSERT_TRUE(testsupport::WriteTestFile(t.vendor_ + L"\\Other\\file.txt", "other"));
             // Judging reaches the vendor folder itself and the program folder's contents, but not
             // the neighbours. Otherwise another user's folder beside ours would cost us the
             // program folder.
             reader.Report(t.vendor_ + L"\\Other", kUserMadeFolder);
         },
         {},
         {},
         {V + L"\\Other\\file.txt", F + L"\\JMUsbDll.dll"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.onlyUnderWine && !underWine) {
            continue;
        }
        CleanUp();
        ASSERT_TRUE(testsupport::MakeTestFolder(root_));
        testsupport::ScriptedSecurityReader reader;
        c.prepare(*this, reader);
        // An ASSERT inside prepare ends only the lambda. Without this check the set-up would run
        // on a half-prepared tree and report misleading failures.
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
        RecordingWriter writer;
        const program_folder::FolderStatus status = program_folder::SecureProgramFolder(folder_, writer, reader);
        EXPECT_TRUE(status.ok()) << status.error << " at " << Narrow(status.folder);
        std::vector<std::wstring> created;
        for (const RecordingWriter::Call& call : writer.calls) {
            // A folder that is neither of the two keeps its full path, so an unexpected creation
            // shows up by name when the lists are compared.
            created.push_back(call.folder == vendor_ ? L"V" : call.folder == folder_ ? L"F" : call.folder);
            EXPECT_EQ(call.sddl, kOurs);
        }
        // Compares the order too: {F, V} would not pass for {V, F}.
        EXPECT_EQ(created, c.created);
        for (const std::wstring& path : c.gone) {
            EXPECT_FALSE(EntryExists(root_ + path)) << Narrow(path);
        }
        for (const std::wstring& path : c.kept) {
            EXPECT_TRUE(EntryExists(root_ + path)) << Narrow(path);
        }
        EXPECT_TRUE(EntryExists(folder_));
        // Asks the volume instead of the scripted reader, so the tree on disk must be in order and
        // not only the scripted view of it.
        EXPECT_TRUE(OursAsTheSystemReportsIt());
    }
}

TEST_F(ProgramFolderRule, ARootThatLetsOthersRenameOrDeleteItsEntriesIsNeverUsed) {
    const std::wstring other = kOtherUserSid;
    const std::wstring trustedInstaller = L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
    // Windows' own ProgramData: Users may add files and folders, and own what they add.
    const std::wstring windows = L"O:SYD:PAI(A;OICIIO;GA;;;CO)(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)"
                                 L"(A;OICI;0x1200a9;;;BU)(A;CI;0x116;;;BU)";
    // A root on which Users can only read. Cases append a single entry to it, so the verdict
    // follows from that entry.
    const std::wstring plain = L"O:SYD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";
    struct Case {
        const char* name;
        std::wstring sddl;
        base::FolderVerdict verdict;
    };
    // What matters is who can rename, delete or take over, not who can add: the first row lets
    // Users create entries and is accepted. Rights count only where they apply to the root itself.
    // An entry for 0x40, deleting children, with the flags OICIIO is inherit-only and leaves the
    // root usable, while the same right with CI alone also applies to the root and makes it
    // ForeignWriter. The rights to delete the root, change its DACL or take ownership (0x10000,
    // 0x40000, 0x80000) each suffice alone.
    const Case cases[] = {
        {"Windows' own ProgramData", windows, base::FolderVerdict::Ours},
        {"owned by TrustedInstaller, which may change it",
         L"O:" + trustedInstaller + L"D:PAI(A;OICI;FA;;;" + trustedInstaller + L")(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)",
         base::FolderVerdict::Ours},
        {"OWNER RIGHTS, the owner being Administrators", L"O:BAD:PAI(A;;FA;;;S-1-3-4)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)",
         base::FolderVerdict::Ours},
        {"Everyone denied deleting entries", plain + L"(D;;0x40;;;WD)", base::FolderVerdict::Ours},
        {"Users may delete entries of what is made later only", plain + L"(A;OICIIO;0x40;;;BU)",
         base::FolderVerdict::Ours},
        {"Users may delete its entries", plain + L"(A;;0x40;;;BU)", base::FolderVerdict::ForeignWriter},
        {"Users may delete its entries, also inherited below", windows + L"(A;CI;0x40;;;BU)",
         base::FolderVerdict::ForeignWriter},
        {"Everyone has full control", plain + L"(A;OICI;FA;;;WD)", base::FolderVerdict::ForeignWriter},
        {"Users have every right", plain + L"(A;;GA;;;BU)", base::FolderVerdict::ForeignWriter},
        {"Authenticated Users may change its rights", plain + L"(A;;0x40000;;;AU)", base::FolderVerdict::ForeignWriter},
        {"Users may take it over", plain + L"(A;;0x80000;;;BU)", base::FolderVerdict::ForeignWriter},
        {"another user may delete (or rename) the root", plain + L"(A;;0x10000;;;" + other + L")",
         base::FolderVerdict::ForeignWriter},
        {"owned by another user", L"O:" + other + L"D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)",
         base::FolderVerdict::ForeignOwner},
        {"owned by Users", L"O:BUD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)",
         base::FolderVerdict::ForeignOwner},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CleanUp();
        ASSERT_TRUE(testsupport::MakeTestFolder(root_));
        testsupport::ScriptedSecurityReader reader;
        // Only the root is scripted, so a refusal can come from nothing else.
        reader.Report(root_, c.sddl);
        const bool accepted = c.verdict == base::FolderVerdict::Ours;

        // The set-up makes nothing in a root it refuses, and says which.
        RecordingWriter writer;
        const program_folder::FolderStatus status = program_folder::SecureProgramFolder(folder_, writer, reader);
        EXPECT_EQ(status.ok(), accepted) << status.error << " at " << Narrow(status.folder);
        if (!accepted) {
            // The refusal names the root and comes before the first creation, so no half-made tree
            // is left in a place that others control.
            EXPECT_EQ(Narrow(status.folder), Narrow(root_));
            EXPECT_TRUE(writer.calls.empty());
            EXPECT_FALSE(EntryExists(vendor_));
        }

        // Folders of ours standing in such a root are not ours to run from.
        MakeOurs();
        const base::FolderOwnership found = program_folder::CheckProgramFolder(folder_, reader);
        // The check must reach the same verdict as the table, so set-up and start-up cannot
        // disagree about a root.
        EXPECT_EQ(found.verdict, c.verdict);
        if (!accepted) {
            EXPECT_EQ(Narrow(found.entry), Narrow(root_));
        }
        // The counter-check: with the real root in place of the scripted one, the same folders are
        // accepted.
        EXPECT_TRUE(OursAsTheSystemReportsIt()) << "the root of the test as the volume reports it is usable";
    }
}

// Reads what the system reports, and deletes the other `files` while the first of them is read:
// as a set-up replacing files does while another program looks at the tree.
class DeletingWhileRead final : public base::SecurityReader {
public:
    explicit DeletingWhileRead(std::vector<std::wstring> files) : files_(std::move(files)) {}

    [[nodiscard]] DWORD Read(HANDLE handle, const std::wstring& path,
                             base::UniqueSecurityDescriptor& descriptor) override {
        // Fires once, on whichever listed file is read first, so the test does not depend on the
        // order in which the folder is listed. If b.dll comes first, a.dll, c.dll and d.dll are
        // deleted.
        if (!deleted_ && std::find(files_.begin(), files_.end(), path) != files_.end()) {
            deleted_ = true;
            for (const std::wstring& file : files_) {
                // The file being read is spared, so its own reading still succeeds and only the
                // others are missing.
                if (file != path) {
                    ::DeleteFileW(file.c_str());
                }
            }
        }
        return system_.Read(handle, path, descriptor);
    }

    // Public so that the test can tell whether the deletion really took place.
    bool deleted_ = false;

private:
    std::vector<std::wstring> files_;
    base::SystemSecurityReader system_;
};

TEST_F(ProgramFolderRule, AFileDeletedWhileTheTreeIsJudgedDoesNotMakeItForeign) {
    MakeOurs();
    std::vector<std::wstring> files;
    for (const wchar_t* name : {L"\\a.dll", L"\\b.dll", L"\\c.dll", L"\\d.dll"}) {
        files.push_back(folder_ + name);
        ASSERT_TRUE(testsupport::WriteTestFile(files.back(), "ours"));
    }
    DeletingWhileRead reader(files);
    const base::FolderOwnership found = program_folder::CheckProgramFolder(folder_, reader);
    // Without this the verdict below could be right merely because no file was ever deleted.
    ASSERT_TRUE(reader.deleted_) << "the files were read";
    EXPECT_EQ(found.verdict, base::FolderVerdict::Ours) << Narrow(found.entry) << " error " << found.error;

    // What is really not ours stays so however often it is looked at.
    testsupport::ScriptedSecurityReader scripted;
    // Leniency towards vanished files must not extend to foreign ones. JMUsbDll.dll comes from
    // MakeOurs and was not on the list of files to delete.
    scripted.Report(folder_ + L"\\JMUsbDll.dll", kUserMadeFile);
    EXPECT_EQ(program_folder::CheckProgramFolder(folder_, scripted).verdict, base::FolderVerdict::ForeignOwner);
}

TEST_F(ProgramFolderRule, TheCheckAloneChangesNothing) {
    testsupport::ScriptedSecurityReader reader;
    base::FolderOwnership found = program_folder::CheckProgramFolder(folder_, reader);
    // Nothing has been made yet. A missing folder has a verdict of its own, but for the yes-or-no
    // question it is simply not ours.
    EXPECT_EQ(found.verdict, base::FolderVerdict::Missing);
    EXPECT_FALSE(program_folder::IsProgramFolderOurs(folder_, reader));

    MakeOurs();
    EXPECT_TRUE(program_folder::IsProgramFolderOurs(folder_, reader));
    reader.Report(folder_ + L"\\JMUsbDll.dll", kUserMadeFile);
    found = program_folder::CheckProgramFolder(folder_, reader);
    EXPECT_EQ(found.verdict, base::FolderVerdict::ForeignOwner);
    // The entry names the offending file, not the folder that was asked about.
    EXPECT_EQ(Narrow(found.entry), Narrow(folder_ + L"\\JMUsbDll.dll"));
    // Drops the report on the file, so the vendor folder is the only foreign entry left and must
    // be the one named.
    reader.Forget();
    reader.Report(vendor_, kUserMadeFolder);
    found = program_folder::CheckProgramFolder(folder_, reader);
    EXPECT_EQ(found.verdict, base::FolderVerdict::ForeignOwner);
    EXPECT_EQ(Narrow(found.entry), Narrow(vendor_));
    EXPECT_FALSE(program_folder::IsProgramFolderOurs(folder_, reader));
    // Several checks have found the tree foreign by now, and the file is still there: removal
    // belongs to the set-up alone.
    EXPECT_TRUE(EntryExists(folder_ + L"\\JMUsbDll.dll"));

    // A volume that reports Administrators for a folder we make: the folders the test made (its
    // user's, under Wine) are not ours.
    testsupport::ScriptedSecurityReader strictVolume;
    strictVolume.ReportForProbes(kOurs);
    const std::wstring reported = testsupport::SystemSddlOf(folder_);
    // Where the volume already reports Administrators as the owner, the folders would rightly
    // count as ours and there is nothing to show.
    if (reported.rfind(L"O:BA", 0) != 0) {
        EXPECT_FALSE(program_folder::IsProgramFolderOurs(folder_, strictVolume)) << Narrow(reported);
    }
}

TEST_F(ProgramFolderRule, ALinkOnTheWayOrInsideIsNeverKeptAndItsTargetIsNeverTouched) {
    struct Case {
        const char* name;
        std::function<void(ProgramFolderRule&)> prepare;
    };
    const Case cases[] = {
        {"a link inside the program folder",
         [](ProgramFolderRule& t) {
             t.MakeOurs();
             // The link sits two levels down, so the check must look through the whole tree and
             // not only at its top.
             t.Link(t.outside_, t.folder_ + L"\\skin\\outside");
         }},
        {"the program folder is a link",
         [](ProgramFolderRule& t) {
             ASSERT_TRUE(program_folder::SecureProgramFolder(t.folder_).ok());
             // The real folder must go first so that the link can take its name; the vendor folder
             // above it stays proper.
             ASSERT_TRUE(::RemoveDirectoryW(t.folder_.c_str()));
             t.Link(t.outside_, t.folder_);
         }},
        {"the vendor folder is a link",
         [](ProgramFolderRule& t) {
             // The target holds a folder of the right name with a library in it, so folder_ exists
             // when reached through the link. A check that looked only at the last part of the
             // path would miss the link above it.
             ASSERT_TRUE(testsupport::MakeTestFolder(t.outside_ + L"\\VelquoraSSD"));
             ASSERT_TRUE(testsupport::WriteTestFile(t.outside_ + L"\\VelquoraSSD\\JMUsbDll.dll", "behind a link"));
             t.Link(t.outside_, t.vendor_);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CleanUp();
        ASSERT_TRUE(testsupport::MakeTestFolder(root_));
        // CleanUp has removed the outside folder with the root, so the links need a new target in
        // each case.
        ASSERT_TRUE(testsupport::MakeTestFolder(outside_));
        ASSERT_TRUE(testsupport::WriteTestFile(outside_ + L"\\precious.txt", "precious"));
        c.prepare(*this);
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
        base::SystemSecurityReader system;
        // Read from the volume, as the links are real and need no script.
        EXPECT_EQ(program_folder::CheckProgramFolder(folder_, system).verdict, base::FolderVerdict::Link);
        const program_folder::FolderStatus status = program_folder::SecureProgramFolder(folder_);
        // The link's target survives whole.
        EXPECT_TRUE(EntryExists(outside_ + L"\\precious.txt"));
        // Converted to std::string so that the texts are compared and not the two pointers.
        if (c.name == std::string("the vendor folder is a link")) {
            EXPECT_TRUE(EntryExists(outside_ + L"\\VelquoraSSD\\JMUsbDll.dll"));
        }
        // On Windows the link goes and the folders are made anew; Wine cannot remove a Unix link
        // through Win32, so there the step fails and the folder stays not ours.
        if (status.ok()) {
            EXPECT_TRUE(OursAsTheSystemReportsIt());
        } else {
            // Success and a usable folder must go together: when the set-up fails it has to give
            // an error code, and the check must still refuse the folder.
            EXPECT_FALSE(OursAsTheSystemReportsIt());
            EXPECT_NE(status.error, static_cast<DWORD>(ERROR_SUCCESS));
        }
    }
}

TEST_F(ProgramFolderRule, WhatStandsThereAgainRightAfterTheRemovalIsAdoptedOnlyWhenOurs) {
    struct Case {
        const char* name;
        bool madeByUs;  // else by the other user
        DWORD error;
    };
    const Case cases[] = {
        {"another process of ours made it", true, ERROR_SUCCESS},
        {"the other user made it again", false, ERROR_ALREADY_EXISTS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CleanUp();
        ASSERT_TRUE(testsupport::MakeTestFolder(root_));
        MakeOurs();
        testsupport::ScriptedSecurityReader reader;
        // Makes a proper folder look foreign, so the set-up removes it and gets as far as creating
        // it again.
        reader.Report(folder_, kUserMadeFolder);
        RecordingWriter writer;
        // Stands for another process that makes the folder between our removal and our creation;
        // the writer's real creation afterwards then finds it already there.
        writer.beforeCreate = [&](const std::wstring& folder) {
            if (c.madeByUs) {
                base::UniqueSecurityDescriptor descriptor;
                ASSERT_EQ(base::DescriptorFromSddl(program_folder::kFolderSddl, descriptor),
                          static_cast<DWORD>(ERROR_SUCCESS));
                ASSERT_EQ(program_folder::SystemFolderSecurityWriter().Create(folder, descriptor.get()),
                          static_cast<DWORD>(ERROR_SUCCESS));
                // Forgets the foreign report, so the folder just made is judged by what the volume
                // says.
                reader.Forget();
            } else {
                // The foreign report stays in force here, so the folder made again still reads as
                // the other user's.
                ASSERT_TRUE(testsupport::MakeTestFolder(folder));
                ASSERT_TRUE(testsupport::WriteTestFile(folder + L"\\JMUsbDll.dll", "planted again"));
            }
        };
        const program_folder::FolderStatus status = program_folder::SecureProgramFolder(folder_, writer, reader);
        // An existing folder is no error when it proves to be ours. Otherwise the set-up reports
        // ERROR_ALREADY_EXISTS and does not adopt what it found.
        EXPECT_EQ(status.error, c.error);
        if (!c.madeByUs) {
            EXPECT_EQ(Narrow(status.folder), Narrow(folder_));
            EXPECT_FALSE(program_folder::IsProgramFolderOurs(folder_, reader));
        }
    }
}

TEST_F(ProgramFolderRule, AFailedStepStopsAndNamesItsFolder) {
    // The vendor folder cannot be made: the program folder is not tried.
    RecordingWriter writer;
    // A single answer, so only the first creation, that of the vendor folder, is refused.
    writer.answers = {ERROR_ACCESS_DENIED};
    testsupport::ScriptedSecurityReader reader;
    program_folder::FolderStatus status = program_folder::SecureProgramFolder(folder_, writer, reader);
    EXPECT_EQ(status.error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(Narrow(status.folder), Narrow(vendor_));
    // A second call would mean that the set-up went on to the program folder after its parent had
    // failed.
    EXPECT_EQ(writer.calls.size(), 1u);

    // A file standing in the program folder's place is no folder to keep or to remove.
    ASSERT_TRUE(program_folder::SecureProgramFolder(folder_).ok());
    // The folder was only just made and is empty, so it can be removed and a file can take its
    // name.
    ASSERT_TRUE(::RemoveDirectoryW(folder_.c_str()));
    ASSERT_TRUE(testsupport::WriteTestFile(folder_, "a file"));
    status = program_folder::SecureProgramFolder(folder_);
    EXPECT_EQ(status.error, static_cast<DWORD>(ERROR_DIRECTORY));
    EXPECT_EQ(Narrow(status.folder), Narrow(folder_));

    // A path without a vendor folder and a root above it.
    EXPECT_EQ(program_folder::SecureProgramFolder(L"C:\\VelquoraSSD").error, static_cast<DWORD>(ERROR_BAD_PATHNAME));
    EXPECT_FALSE(program_folder::IsProgramFolderOurs(L"C:\\VelquoraSSD"));
}

TEST(ProgramFolder, RecognisesProgramsDirectlyInTheProgramFolder) {
    struct Case {
        const wchar_t* path;
        bool inside;
    };
    // The paths are compared as text; no such files are made. Letter case does not matter, but the
    // parent folder must match exactly: a program in a subfolder is outside, and so is one in
    // VelquoraSSD2, which a plain prefix comparison would let in. The first two rows expect the
    // system's ProgramData at C:\ProgramData.
    const Case cases[] = {
        {L"C:\\ProgramData\\Halvenmoor\\VelquoraSSD\\VelquoraSSDServer.exe", true},
        {L"c:\\programdata\\HALVENMOOR\\velquorassd\\VelquoraSSDServer.exe", true},
        {L"C:\\ProgramData\\Halvenmoor\\VelquoraSSD\\sub\\VelquoraSSDServer.exe", false},
        {L"C:\\ProgramData\\Halvenmoor\\VelquoraSSD2\\VelquoraSSDServer.exe", false},
        {L"C:\\ProgramData\\Halvenmoor\\VelquoraSSDServer.exe", false},
        {L"D:\\build\\bin\\VelquoraSSDServer.exe", false},
        {L"VelquoraSSDServer.exe", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(program_folder::IsInProgramFolder(c.path), c.inside) << Narrow(c.path);
    }
}

}  // namespace
