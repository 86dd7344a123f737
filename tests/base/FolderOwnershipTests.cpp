// Whether a folder tree is ours: what one descriptor says (a table of SDDL texts), the walk over
// real folders with owners and rights given through the reader (Wine keeps none), real Unix links
// on the way and inside, a real world-writable file (Wine makes its DACL from the mode bits), and
// the probe that decides which owner this volume reports for a folder of ours.

#include "TestText.h"
#include "base/FolderOwnership.h"
#include "base/FolderTree.h"

#include "ScriptedSecurity.h"
#include "TestFolders.h"
#include "UnixLinks.h"

#include <gtest/gtest.h>

#include <sddl.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using base::FolderExtent;
using base::FolderVerdict;
using testsupport::EntryExists;
using testsupport::kOtherUserSid;

// The DACL is protected (P), so a folder carrying it inherits nothing from its parent, while OICI
// hands its entries down to the files and folders inside. SYSTEM and Administrators get full
// control; Users get 0x1200a9, which is FILE_GENERIC_READ (0x120089) together with
// FILE_GENERIC_EXECUTE (0x1200a0) and contains no right to change anything.
constexpr const wchar_t* kOurDescriptor = L"O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";
// The owner a volume without owners reports for everything (Wine's user in these prefixes).
constexpr const wchar_t* kVolumeOwner = L"S-1-5-21-0-0-0-1000";

using testsupport::Narrow;

// Turns a verdict into text so that a failed EXPECT_STREQ prints "Link" against "Ours" instead of
// two numbers. The switch has no default, which lets a compiler warn when an enumerator is added
// without a case.
const char* Name(FolderVerdict verdict) {
    switch (verdict) {
    case FolderVerdict::Ours: return "Ours";
    case FolderVerdict::Missing: return "Missing";
    case FolderVerdict::Link: return "Link";
    case FolderVerdict::ForeignOwner: return "ForeignOwner";
    case FolderVerdict::ForeignWriter: return "ForeignWriter";
    case FolderVerdict::InheritedEntry: return "InheritedEntry";
    case FolderVerdict::NotAFolder: return "NotAFolder";
    case FolderVerdict::Unreadable: return "Unreadable";
    }
    // Reached only by a value that is none of the enumerators.
    return "?";
}

// Builds a descriptor text from its two halves: "BA" and "P" give "O:BAD:P". The owner may be a
// two-letter alias or a full SID text, and `dacl` starts with its flags, if it has some, before
// the entries. The DACL comes last, so a caller can append further entries to the result.
std::wstring Sddl(const std::wstring& owner, const std::wstring& dacl) { return L"O:" + owner + L"D:" + dacl; }

// Owns a SID converted from its text, either "S-1-..." or an alias such as "BA".
// ConvertStringSidToSidW allocates it with LocalAlloc, hence LocalFree, and copying is deleted
// because two owners would free it twice.
class Sid {
public:
    // EXPECT and not ASSERT: ASSERT returns from its function, which a constructor does not allow.
    // After a failed conversion the pointer stays null, which LocalFree accepts.
    explicit Sid(const wchar_t* text) { EXPECT_TRUE(::ConvertStringSidToSidW(text, &sid_)) << Narrow(text); }
    ~Sid() { ::LocalFree(sid_); }
    Sid(const Sid&) = delete;
    Sid& operator=(const Sid&) = delete;
    [[nodiscard]] PSID get() const noexcept { return sid_; }

private:
    PSID sid_ = nullptr;
};

// Judges descriptors without touching a disk. Each text in the table is judged twice, as the
// folder itself and as an entry inside it, because inherited rights are expected within our tree
// but not on its top folder.
TEST(FolderOwnership, WhatOneDescriptorSays) {
    base::TrustedOwners trusted;
    const Sid volumeOwner(kVolumeOwner);
    // Plays the part of a probe's result: the set already trusts Administrators and SYSTEM, and
    // this adds the owner that a volume without owners reports.
    trusted.Add(volumeOwner.get());
    const std::wstring other = kOtherUserSid;
    // The same DACL as in kOurDescriptor, kept apart from the owner so that the cases can combine
    // it with other owners and append one offending entry at a time.
    const std::wstring ourDacl = L"PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";
    struct Case {
        const char* name;
        std::wstring sddl;
        FolderVerdict asFolder;  // the folder itself
        FolderVerdict asEntry;   // an entry inside it
    };
    // The owner decides before the rights: the folder made in advance by a user also has inherited
    // entries and lets Users write (0x116 is write data, append, write EA and write attributes),
    // yet its verdict is ForeignOwner. 0x1301bf is read and execute plus those four and DELETE. A
    // denying entry grants nothing and an empty DACL grants no one access, so both stay ours,
    // whereas a missing DACL restricts no one and counts as a foreign writer. An inherit-only
    // entry counts too, since it would take effect on whatever is made inside later.
    const Case cases[] = {
        {"ours", Sddl(L"BA", ourDacl), FolderVerdict::Ours, FolderVerdict::Ours},
        {"owned by SYSTEM", Sddl(L"SY", ourDacl), FolderVerdict::Ours, FolderVerdict::Ours},
        {"owned by the volume's owner, as Wine reports every file",
         Sddl(kVolumeOwner, L"(A;OICI;FA;;;SY)(A;OICI;FA;;;" + std::wstring(kVolumeOwner) + L")(A;OICI;0x1200a9;;;WD)"),
         FolderVerdict::Ours, FolderVerdict::Ours},
        {"an entry inheriting our rights", Sddl(L"BA", L"AI(A;ID;FA;;;SY)(A;ID;FA;;;BA)(A;ID;0x1200a9;;;BU)"),
         FolderVerdict::InheritedEntry, FolderVerdict::Ours},
        {"made in advance by a user in ProgramData",
         Sddl(other, L"AI(A;OICIID;FA;;;SY)(A;OICIID;FA;;;BA)(A;OICIIOID;GA;;;CO)(A;OICIID;0x1200a9;;;BU)"
                     L"(A;CIID;0x116;;;BU)"),
         FolderVerdict::ForeignOwner, FolderVerdict::ForeignOwner},
        {"another owner under our rights", Sddl(other, ourDacl), FolderVerdict::ForeignOwner,
         FolderVerdict::ForeignOwner},
        {"no owner", L"D:" + ourDacl, FolderVerdict::ForeignOwner, FolderVerdict::ForeignOwner},
        {"Users may write", Sddl(L"BA", L"PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;BU)"),
         FolderVerdict::ForeignWriter, FolderVerdict::ForeignWriter},
        {"Everyone full control", Sddl(L"BA", ourDacl + L"(A;OICI;FA;;;WD)"), FolderVerdict::ForeignWriter,
         FolderVerdict::ForeignWriter},
        {"the other user full control", Sddl(L"BA", ourDacl + L"(A;;FA;;;" + other + L")"),
         FolderVerdict::ForeignWriter, FolderVerdict::ForeignWriter},
        {"write for later entries only (inherit-only)", Sddl(L"BA", ourDacl + L"(A;OICIIO;FA;;;BU)"),
         FolderVerdict::ForeignWriter, FolderVerdict::ForeignWriter},
        {"CREATOR OWNER", Sddl(L"BA", ourDacl + L"(A;OICIIO;GA;;;CO)"), FolderVerdict::ForeignWriter,
         FolderVerdict::ForeignWriter},
        {"no DACL at all", L"O:BA", FolderVerdict::ForeignWriter, FolderVerdict::ForeignWriter},
        {"Everyone read and execute", Sddl(L"BA", ourDacl + L"(A;OICI;0x1200a9;;;WD)"), FolderVerdict::Ours,
         FolderVerdict::Ours},
        {"Everyone denied writing", Sddl(L"BA", L"PAI(D;OICI;FA;;;WD)(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)"),
         FolderVerdict::Ours, FolderVerdict::Ours},
        {"an empty DACL", Sddl(L"BA", L"P"), FolderVerdict::Ours, FolderVerdict::Ours},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        base::UniqueSecurityDescriptor descriptor;
        ASSERT_EQ(base::DescriptorFromSddl(c.sddl.c_str(), descriptor), static_cast<DWORD>(ERROR_SUCCESS))
            << Narrow(c.sddl);
        // The last argument says which of the two roles is judged: true for the folder itself,
        // false for an entry inside. Only "an entry inheriting our rights" has different answers
        // for the two.
        EXPECT_STREQ(Name(base::JudgeDescriptor(descriptor.get(), trusted, true)), Name(c.asFolder));
        EXPECT_STREQ(Name(base::JudgeDescriptor(descriptor.get(), trusted, false)), Name(c.asEntry));
    }

    // Each right that changes a folder or a file, granted alone to Users.
    const ACCESS_MASK changing[] = {FILE_WRITE_DATA,   FILE_APPEND_DATA, FILE_WRITE_EA, FILE_WRITE_ATTRIBUTES,
                                    FILE_DELETE_CHILD, DELETE,           WRITE_DAC,     WRITE_OWNER,
                                    GENERIC_WRITE,     GENERIC_ALL};
    // One right per round, so that a right dropped from the judged mask cannot hide behind
    // another. DELETE, for example, gives the entry (A;;0x10000;;;BU) after our own three.
    for (ACCESS_MASK right : changing) {
        wchar_t ace[64] = {};
        std::swprintf(ace, 64, L"(A;;0x%lx;;;BU)", static_cast<unsigned long>(right));
        const std::wstring sddl = Sddl(L"BA", ourDacl + ace);
        base::UniqueSecurityDescriptor descriptor;
        ASSERT_EQ(base::DescriptorFromSddl(sddl.c_str(), descriptor), static_cast<DWORD>(ERROR_SUCCESS));
        EXPECT_EQ(base::JudgeDescriptor(descriptor.get(), trusted, false), FolderVerdict::ForeignWriter)
            << std::hex << right;
        // The same right for a trusted SID changes nothing.
        std::swprintf(ace, 64, L"(A;;0x%lx;;;SY)", static_cast<unsigned long>(right));
        const std::wstring trustedSddl = Sddl(L"BA", ourDacl + ace);
        ASSERT_EQ(base::DescriptorFromSddl(trustedSddl.c_str(), descriptor), static_cast<DWORD>(ERROR_SUCCESS));
        // Shows that the verdict above came from who holds the right and not from the right alone.
        EXPECT_EQ(base::JudgeDescriptor(descriptor.get(), trusted, false), FolderVerdict::Ours) << std::hex << right;
    }

    // Descriptors that Wine's SDDL reader does not make, built by hand: a null DACL (everyone
    // everything), and an allowing object ACE, whose SID is not read: it counts for no one, even
    // with a trusted SID, unless it grants no change.
    const Sid administrators(L"BA");
    // One descriptor to build by hand: either a null DACL, or a DACL of one harmless entry
    // followed by an object ACE when its mask is not 0.
    struct Built {
        const char* name;
        bool nullDacl;
        ACCESS_MASK objectAceMask;  // 0: no object ACE
        FolderVerdict verdict;
    };
    const Built built[] = {
        {"null DACL", true, 0, FolderVerdict::ForeignWriter},
        {"object ACE that writes", false, FILE_WRITE_DATA, FolderVerdict::ForeignWriter},
        {"object ACE that reads", false, FILE_READ_DATA, FolderVerdict::Ours},
    };
    for (const Built& b : built) {
        SCOPED_TRACE(b.name);
        // An ACL is read through DWORD-sized fields, so the raw bytes need its alignment. The 256
        // bytes are ample: 8 for the header, 24 for the Administrators entry and 44 for the object
        // ACE make 76.
        alignas(ACL) BYTE aclBytes[256] = {};
        auto* acl = reinterpret_cast<PACL>(aclBytes);
        // An ACL takes object ACEs only with the directory-service revision; ACL_REVISION would
        // not do for the AddAce call below.
        ASSERT_TRUE(::InitializeAcl(acl, sizeof aclBytes, ACL_REVISION_DS));
        // Full control for a trusted SID is ours by itself, so whatever verdict follows is decided
        // by the object ACE or the null DACL.
        ASSERT_TRUE(::AddAccessAllowedAce(acl, ACL_REVISION_DS, FILE_ALL_ACCESS, administrators.get()));
        if (b.objectAceMask != 0) {
            // Header, mask, flags, object type, SID: ACCESS_ALLOWED_OBJECT_ACE with one GUID.
            alignas(DWORD) BYTE ace[sizeof(ACE_HEADER) + 2 * sizeof(DWORD) + sizeof(GUID) + SECURITY_MAX_SID_SIZE] = {};
            const DWORD sidLength = ::GetLengthSid(administrators.get());
            auto* header = reinterpret_cast<ACE_HEADER*>(ace);
            header->AceType = ACCESS_ALLOWED_OBJECT_ACE_TYPE;
            // The size counts the SID's real length and not the room reserved for the longest one:
            // 4 + 8 + 16 + 16 = 44 bytes for Administrators, whose SID has two sub-authorities.
            header->AceSize = static_cast<WORD>(sizeof(ACE_HEADER) + 2 * sizeof(DWORD) + sizeof(GUID) + sidLength);
            // With ACE_OBJECT_TYPE_PRESENT as the only flag, exactly one GUID follows the flags
            // and the SID comes directly after it. A second flag would move the SID by another 16
            // bytes.
            const DWORD fields[] = {b.objectAceMask, ACE_OBJECT_TYPE_PRESENT};
            std::memcpy(ace + sizeof(ACE_HEADER), fields, sizeof fields);
            const GUID objectType{0xbf967aba, 0x0de6, 0x11d0, {0xa2, 0x85, 0x00, 0xaa, 0x00, 0x30, 0x49, 0xe2}};
            std::memcpy(ace + sizeof(ACE_HEADER) + sizeof fields, &objectType, sizeof objectType);
            // The SID lands at offset 28: 4 bytes of header, 8 of mask and flags, 16 of GUID. It
            // is the trusted Administrators SID on purpose, to show that even this one does not
            // excuse a write granted by an object ACE.
            std::memcpy(ace + sizeof(ACE_HEADER) + sizeof fields + sizeof objectType, administrators.get(), sidLength);
            // MAXDWORD as the index appends the entry behind the Administrators one.
            ASSERT_TRUE(::AddAce(acl, ACL_REVISION_DS, MAXDWORD, ace, header->AceSize));
        }
        // An absolute descriptor holds only pointers to its owner and DACL, so `administrators`
        // and `aclBytes` have to outlive the judging below.
        SECURITY_DESCRIPTOR absolute{};
        ASSERT_TRUE(::InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION));
        ASSERT_TRUE(::SetSecurityDescriptorOwner(&absolute, administrators.get(), FALSE));
        // The TRUE says that a DACL is present; with a null pointer this is a null DACL, which
        // allows everyone everything. That differs from the table's "no DACL at all", where the
        // descriptor carries none, and from an empty DACL, which allows no one.
        ASSERT_TRUE(::SetSecurityDescriptorDacl(&absolute, TRUE, b.nullDacl ? nullptr : acl, FALSE));
        EXPECT_STREQ(Name(base::JudgeDescriptor(&absolute, trusted, false)), Name(b.verdict));
    }

    // Without the volume's owner among the trusted, what it owns is foreign.
    base::TrustedOwners strict;
    base::UniqueSecurityDescriptor wineLike;
    ASSERT_EQ(base::DescriptorFromSddl(Sddl(kVolumeOwner, L"(A;OICI;FA;;;SY)").c_str(), wineLike),
              static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(base::JudgeDescriptor(wineLike.get(), strict, true), FolderVerdict::ForeignOwner);
}

// A tree in a root of the test's own: <root>\tree with files at three depths, and a folder
// outside it that links point to.
class FolderOwnershipWalk : public ::testing::Test {
protected:
    // Builds the tree anew for each test and finds out which owners to trust on this volume. A
    // failed ASSERT here keeps the test body from running, so the tests can rely on the whole tree
    // being there.
    void SetUp() override {
        root_ = linked_.path();
        // Cleans up before building as well as in TearDown, which a run that was aborted does not
        // reach.
        CleanUp();
        tree_ = root_ + L"\\tree";
        outside_ = root_ + L"\\outside";
        // Parents stand before their children in the list, as each folder is made by a call of its
        // own.
        for (const std::wstring& folder : {root_, tree_, tree_ + L"\\sub", tree_ + L"\\sub\\deep", outside_}) {
            ASSERT_TRUE(testsupport::MakeTestFolder(folder)) << Narrow(folder);
        }
        for (const std::wstring& file : {tree_ + L"\\top.txt", tree_ + L"\\sub\\deep\\file.txt",
                                         outside_ + L"\\precious.txt"}) {
            ASSERT_TRUE(testsupport::WriteTestFile(file, "x")) << Narrow(file);
        }
        base::UniqueSecurityDescriptor descriptor;
        ASSERT_EQ(base::DescriptorFromSddl(kOurDescriptor, descriptor), static_cast<DWORD>(ERROR_SUCCESS));
        base::SystemSecurityReader system;
        // The probe uses the system's reader, not the scripted one, so trusted_ holds the owner
        // really reported for folders made here. Without it the untouched tree would be foreign
        // under Wine, where the files belong to the user of the prefix.
        trusted_ = base::ProbeTrustedOwners(root_, descriptor.get(), system);
    }
    void TearDown() override { CleanUp(); }

    void CleanUp() { linked_.Remove(); }

    // Returns void because a failing ASSERT_TRUE leaves its function without a value.
    void Link(const std::wstring& target, const std::wstring& linkPath) {
        ASSERT_TRUE(linked_.Link(target, linkPath)) << "cannot plant a link at " << Narrow(linkPath);
    }

    // Runs the check with the fixture's root, trusted owners and scripted reader, so a test
    // changes the outcome by scripting reader_ or by changing the disk before the call.
    base::FolderOwnership Check(const std::wstring& folder, FolderExtent extent = FolderExtent::WholeTree) {
        return base::CheckFolderOwnership(root_, folder, extent, trusted_, reader_);
    }

    std::wstring root_;
    std::wstring tree_;
    std::wstring outside_;
    testsupport::LinkedTestRoot linked_{testsupport::TemporaryFolderFor(L"velquora-ownership")};
    base::TrustedOwners trusted_;
    // Answers with the descriptors a test has scripted; an entry without one is read as the volume
    // reports it, which lets a case falsify a single entry of a real tree.
    testsupport::ScriptedSecurityReader reader_;
};

// Scripts the descriptors of chosen entries and checks both the verdict and the entry named as its
// cause, at the top, one level down and at the bottom of the tree.
TEST_F(FolderOwnershipWalk, EveryEntryOfTheTreeIsJudged) {
    const std::wstring other = kOtherUserSid;
    const std::wstring ours = kOurDescriptor;
    // Entries as files get them from our folder: marked ID (inherited) under a DACL that is not
    // protected. The table uses it both ways: fine on \top.txt and \sub, but InheritedEntry on the
    // tree itself.
    const std::wstring inheritedEntry = L"O:BAD:AI(A;ID;FA;;;SY)(A;ID;FA;;;BA)(A;ID;0x1200a9;;;BU)";
    struct Case {
        const char* name;
        std::vector<std::pair<std::wstring, std::wstring>> reported;  // path below the tree, SDDL
        FolderExtent extent;
        FolderVerdict verdict;
        std::wstring decidingEntry;  // below the tree; "" for the tree itself
    };
    // The last case repeats the foreign file two levels down with FolderAlone. The same descriptor
    // that gives ForeignOwner for the whole tree is then not looked at, and the verdict is Ours.
    const Case cases[] = {
        {"as the volume reports it", {}, FolderExtent::WholeTree, FolderVerdict::Ours, L""},
        {"made and filled by us", {{L"", ours}, {L"\\top.txt", inheritedEntry}, {L"\\sub", inheritedEntry}},
         FolderExtent::WholeTree, FolderVerdict::Ours, L""},
        {"the folder owned by another user", {{L"", Sddl(other, L"PAI(A;OICI;FA;;;SY)")}}, FolderExtent::WholeTree,
         FolderVerdict::ForeignOwner, L""},
        {"the folder inheriting from the root", {{L"", inheritedEntry}}, FolderExtent::WholeTree,
         FolderVerdict::InheritedEntry, L""},
        {"Users may write the folder", {{L"", ours + L"(A;OICI;0x1301bf;;;BU)"}}, FolderExtent::WholeTree,
         FolderVerdict::ForeignWriter, L""},
        {"a file two levels down owned by another user",
         {{L"\\sub\\deep\\file.txt", Sddl(other, L"AI(A;ID;FA;;;SY)")}}, FolderExtent::WholeTree,
         FolderVerdict::ForeignOwner, L"\\sub\\deep\\file.txt"},
        {"a folder inside that Everyone may change", {{L"\\sub", Sddl(L"BA", L"AI(A;OICI;FA;;;WD)")}},
         FolderExtent::WholeTree, FolderVerdict::ForeignWriter, L"\\sub"},
        {"the folder alone does not look inside",
         {{L"\\sub\\deep\\file.txt", Sddl(other, L"AI(A;ID;FA;;;SY)")}}, FolderExtent::FolderAlone,
         FolderVerdict::Ours, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share reader_, so a descriptor scripted by an earlier case would otherwise
        // decide this one as well.
        reader_.Forget();
        for (const auto& [below, sddl] : c.reported) {
            // An empty `below` names the tree itself, "\\sub" the folder inside it.
            reader_.Report(tree_ + below, sddl);
        }
        const base::FolderOwnership found = Check(tree_, c.extent);
        EXPECT_STREQ(Name(found.verdict), Name(c.verdict));
        EXPECT_EQ(found.ours(), c.verdict == FolderVerdict::Ours);
        // The deciding entry is compared only for a refusal; an Ours verdict has no single entry
        // that caused it.
        if (c.verdict != FolderVerdict::Ours) {
            EXPECT_EQ(Narrow(found.entry), Narrow(tree_ + c.decidingEntry));
        }
    }
}

// Checks that the error tells apart what the verdict alone leaves open, for paths that lead to no
// folder of ours.
TEST_F(FolderOwnershipWalk, MissingFoldersFilesInTheirPlaceAndPathsOutsideTheRoot) {
    struct Case {
        const char* name;
        std::wstring folder;
        FolderVerdict verdict;
        DWORD error;
    };
    // A missing last part gives ERROR_FILE_NOT_FOUND, a missing parent ERROR_PATH_NOT_FOUND, and
    // both are Missing. A file gives ERROR_DIRECTORY at the end of the path as well as on the way.
    // The folder must lie strictly below the root: the root itself is refused, and the path
    // elsewhere, which this test never makes, is answered with ERROR_BAD_PATHNAME and not as
    // Missing.
    const Case cases[] = {
        {"missing", tree_ + L"\\missing", FolderVerdict::Missing, ERROR_FILE_NOT_FOUND},
        {"below a missing folder", tree_ + L"\\missing\\below", FolderVerdict::Missing, ERROR_PATH_NOT_FOUND},
        {"a file in the folder's place", tree_ + L"\\top.txt", FolderVerdict::NotAFolder, ERROR_DIRECTORY},
        {"a file on the way", tree_ + L"\\top.txt\\below", FolderVerdict::NotAFolder, ERROR_DIRECTORY},
        {"the root itself", root_, FolderVerdict::Unreadable, ERROR_BAD_PATHNAME},
        {"outside the root", testsupport::TemporaryFolderFor(L"velquora-elsewhere") + L"\\x", FolderVerdict::Unreadable,
         ERROR_BAD_PATHNAME},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const base::FolderOwnership found = Check(c.folder);
        EXPECT_STREQ(Name(found.verdict), Name(c.verdict));
        EXPECT_EQ(found.error, c.error);
    }
    // A trailing backslash names the same folder.
    EXPECT_TRUE(Check(tree_ + L"\\").ours());
    // The backslash may also stand at the end of the root, without the tree counting as outside
    // it.
    EXPECT_TRUE(base::CheckFolderOwnership(root_ + L"\\", tree_, FolderExtent::WholeTree, trusted_, reader_).ours());
}

TEST_F(FolderOwnershipWalk, ALinkAnywhereOnTheWayOrInsideIsNotOurs) {
    // Inside, two levels down.
    Link(outside_, tree_ + L"\\sub\\deep\\link");
    // Every other entry is still ours, so the planted link alone decides.
    base::FolderOwnership found = Check(tree_);
    EXPECT_STREQ(Name(found.verdict), "Link");
    EXPECT_EQ(Narrow(found.entry), Narrow(tree_ + L"\\sub\\deep\\link"));
    // The folder alone does not look inside.
    EXPECT_TRUE(Check(tree_, FolderExtent::FolderAlone).ours());

    // The folder itself, a folder on the way, and the root.
    const std::wstring asFolder = root_ + L"\\folderlink";
    Link(outside_, asFolder);
    found = Check(asFolder);
    EXPECT_STREQ(Name(found.verdict), "Link");
    EXPECT_EQ(Narrow(found.entry), Narrow(asFolder));

    // Made in the link's target, so that the path through the link leads to a folder that exists.
    // The verdict then has to come from the link on the way and cannot be Missing.
    ASSERT_TRUE(testsupport::MakeTestFolder(outside_ + L"\\inner"));
    found = Check(asFolder + L"\\inner");
    EXPECT_STREQ(Name(found.verdict), "Link");
    // The entry named is the link where the path leaves the tree, not the folder asked for behind
    // it.
    EXPECT_EQ(Narrow(found.entry), Narrow(asFolder));

    // Here the link is the root passed in, so the root is examined too and not taken for granted.
    found = base::CheckFolderOwnership(asFolder, asFolder + L"\\inner", FolderExtent::WholeTree, trusted_, reader_);
    EXPECT_STREQ(Name(found.verdict), "Link");
    EXPECT_EQ(Narrow(found.entry), Narrow(asFolder));
    // The folder the links point to still has its file after all the checks.
    EXPECT_TRUE(EntryExists(outside_ + L"\\precious.txt"));
}

TEST_F(FolderOwnershipWalk, AFileEveryoneMayWriteIsNotOurs) {
    // Wine makes a file's DACL from its mode bits: world-writable gives Everyone write.
    const std::wstring file = tree_ + L"\\sub\\deep\\file.txt";
    const std::string unixFile = testsupport::UnixPath(file);
    if (unixFile.empty()) {
        // The mode bits exist only under Wine; elsewhere UnixPath gives an empty text and there is
        // nothing to test.
        GTEST_SKIP() << "not under Wine: no mode bits to set";
    }
    // The tree has to be ours before the change, or the verdict afterwards would not show that the
    // mode bits caused it.
    ASSERT_TRUE(Check(tree_).ours());
    // 0666 gives read and write to owner, group and others. The condition handed over is the very
    // verdict under test, and on failure the message prints the file's descriptor as the system
    // sees it, which shows whether the new mode arrived there.
    ASSERT_TRUE(testsupport::RunUnixToolUntil("/bin/chmod 0666 \"" + unixFile + "\"", [&] {
        return Check(tree_).verdict == FolderVerdict::ForeignWriter;
    })) << Narrow(testsupport::SystemSddlOf(file));
    EXPECT_EQ(Narrow(Check(tree_).entry), Narrow(file));
}

TEST_F(FolderOwnershipWalk, TheProbeTrustsTheOwnerThisVolumeReportsForAFolderOfOurs) {
    base::UniqueSecurityDescriptor descriptor;
    ASSERT_EQ(base::DescriptorFromSddl(kOurDescriptor, descriptor), static_cast<DWORD>(ERROR_SUCCESS));
    // Collects the names in the root that begin with the probe's prefix. FindFirstFileW fails when
    // nothing matches, so an empty list is the good result.
    auto probeLeftovers = [&] {
        std::vector<std::wstring> left;
        WIN32_FIND_DATAW entry{};
        HANDLE find = ::FindFirstFileW((root_ + L"\\" + base::kOwnerProbePrefix + L"*").c_str(), &entry);
        if (find != INVALID_HANDLE_VALUE) {
            // FindFirstFileW has already filled `entry` with the first match, so it is stored
            // before FindNextFileW overwrites it.
            do {
                left.push_back(entry.cFileName);
            } while (::FindNextFileW(find, &entry));
            ::FindClose(find);
        }
        return left;
    };

    // As the volume reports it: a folder we make now has the owner the tree has.
    testsupport::ScriptedSecurityReader asReported;
    const base::TrustedOwners reported = base::ProbeTrustedOwners(root_, descriptor.get(), asReported);
    // ASSERT, because the next line indexes the first element.
    ASSERT_EQ(asReported.probesRead.size(), 1u);
    // The probe has to be made inside the root, since only a folder on the same volume tells which
    // owner that volume reports.
    EXPECT_EQ(Narrow(asReported.probesRead[0].substr(0, root_.size() + 1)), Narrow(root_ + L"\\"));
    EXPECT_TRUE(probeLeftovers().empty()) << "the probe folder is removed at once";
    EXPECT_TRUE(base::CheckFolderOwnership(root_, tree_, FolderExtent::WholeTree, reported, reader_).ours());

    // A volume that keeps owners reports Administrators for the probe: what the test's user owns
    // is foreign then (under Wine: the whole tree).
    struct Case {
        const char* name;
        std::wstring probeSddl;  // "": the probe cannot be read, the set stays strict
    };
    const Case cases[] = {
        {"the probe owned by Administrators", kOurDescriptor},
        {"the probe cannot be read", L""},
    };
    // The two cases below depend on who owns the test's files, which differs between systems, so
    // the real owner is read first.
    const std::wstring treeOwnerSddl = testsupport::SystemSddlOf(tree_);
    ASSERT_FALSE(treeOwnerSddl.empty());
    // rfind from position 0 asks whether the text begins with the owner. "O:BA..." and "O:SY..."
    // name the two owners trusted without a probe; Wine's "O:S-1-5-21-..." matches neither.
    const bool treeOwnedByAdministrators = treeOwnerSddl.rfind(L"O:BA", 0) == 0 || treeOwnerSddl.rfind(L"O:SY", 0) == 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ScriptedSecurityReader strictVolume;
        // Only the probe's answer is scripted. The walk below uses the same reader but gets the
        // tree's real descriptors.
        strictVolume.ReportForProbes(c.probeSddl);
        const base::TrustedOwners strict = base::ProbeTrustedOwners(root_, descriptor.get(), strictVolume);
        // One read even when it fails: an unreadable probe is not tried again.
        EXPECT_EQ(strictVolume.probesRead.size(), 1u);
        const base::FolderOwnership found =
            base::CheckFolderOwnership(root_, tree_, FolderExtent::WholeTree, strict, strictVolume);
        // Where the test's files belong to Administrators or SYSTEM, the strict set already
        // accepts the tree; elsewhere its top folder is refused for its owner.
        if (treeOwnedByAdministrators) {
            EXPECT_TRUE(found.ours());
        } else {
            EXPECT_STREQ(Name(found.verdict), "ForeignOwner") << Narrow(treeOwnerSddl);
        }
        EXPECT_TRUE(probeLeftovers().empty());
    }

    // A root where no folder can be made leaves the strict set without asking the reader.
    testsupport::ScriptedSecurityReader unused;
    // The parent folder does not exist, so the probe cannot be created and there is no owner to
    // learn.
    const base::TrustedOwners none =
        base::ProbeTrustedOwners(root_ + L"\\missing", descriptor.get(), unused);
    EXPECT_TRUE(unused.probesRead.empty());
    const Sid volumeOwner(kVolumeOwner);
    EXPECT_FALSE(none.Contains(volumeOwner.get()));
    const Sid administrators(L"BA");
    const Sid system(L"SY");
    // The strict set is not empty: Administrators and SYSTEM are trusted whatever becomes of the
    // probe.
    EXPECT_TRUE(none.Contains(administrators.get()));
    EXPECT_TRUE(none.Contains(system.get()));
}

}  // namespace
