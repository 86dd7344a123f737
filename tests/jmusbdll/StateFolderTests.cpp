// The machine's state folder is never adopted: a folder that is not ours is removed by handle and
// made anew before its state is read or written, which loses the state it held; one that is ours
// keeps its drives. Folders are real (a root of the test's own stands for ProgramData); owners and
// rights that Wine does not keep are given through the reader, as SDDL.

#include "EmulatorTestSupport.h"

#include "sim/StateStore.h"
#include "sim/VolumeFolders.h"

#include "base/FolderTree.h"

#include "ScriptedSecurity.h"
#include "TestFolders.h"
#include "UnixLinks.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using testsupport::EntryExists;
using testsupport::kOtherUserSid;

const std::wstring kUserMadeFolder =
    L"O:" + std::wstring(kOtherUserSid) + L"D:AI(A;OICIID;FA;;;SY)(A;OICIID;FA;;;BA)(A;OICIIOID;GA;;;CO)";
const std::wstring kUserMadeFile = L"O:" + std::wstring(kOtherUserSid) + L"D:AI(A;ID;FA;;;SY)(A;ID;FA;;;BA)";

bool AddDrive(jmsim::StateStore& store, const std::string& serial) {
    return store.Update([&](jmsim::SimState& state) {
        jmsim::SimDrive drive;
        drive.serial = serial;
        state.drives.push_back(drive);
        return true;
    });
}

std::vector<std::string> Serials(jmsim::StateStore& store, bool* read = nullptr) {
    jmsim::SimState state;
    const bool ok = store.Read(state);
    if (read != nullptr) {
        *read = ok;
    }
    std::vector<std::string> serials;
    for (const jmsim::SimDrive& drive : state.drives) {
        serials.push_back(drive.serial);
    }
    return serials;
}

// <root>\JMBridgeSim in a root of the test's own, and a folder outside that links point to.
class StateFolderRule : public ::testing::Test {
public:
    void SetUp() override {
        root_ = linked_.path();
        folder_ = root_ + L"\\JMBridgeSim";
        outside_ = root_ + L"\\outside";
        CleanUp();
        ASSERT_TRUE(testsupport::MakeTestFolder(root_));
        ASSERT_TRUE(testsupport::MakeTestFolder(outside_));
        ASSERT_TRUE(testsupport::WriteTestFile(outside_ + L"\\precious.txt", "precious"));
    }
    void TearDown() override { CleanUp(); }

    void CleanUp() { linked_.Remove(); }

    // A folder made and filled as the emulator does it: a drive in the state and its volume
    // folders, with a file on its disk.
    void MakeOurs() {
        testsupport::ScriptedSecurityReader asReported;
        jmsim::StateStore store(folder_, asReported);
        ASSERT_TRUE(AddDrive(store, "OURSOURSOURS"));
        const jmsim::VolumeFolders volumes(folder_, "OURSOURSOURS");
        ASSERT_TRUE(volumes.Create());
        ASSERT_TRUE(testsupport::WriteTestFile(volumes.diskFolder() + L"\\data.txt", "on the drive"));
    }

    // A plain folder holding a state file as an ordinary user could write it.
    void MakeInAdvanceWithState(const std::string& serial) {
        ASSERT_TRUE(testsupport::MakeTestFolder(folder_));
        jmsim::StateStore plain(folder_);  // a folder of the test's own: not judged
        ASSERT_TRUE(AddDrive(plain, serial));
    }

    std::wstring root_;
    std::wstring folder_;
    std::wstring outside_;
    testsupport::LinkedTestRoot linked_{testsupport::TemporaryFolderFor(L"velquora-statedata")};
};

TEST_F(StateFolderRule, AFolderThatIsNotOursIsReplacedBeforeItsStateIsTrusted) {
    const std::wstring disk = L"\\drives\\OURSOURSOURS\\disk";
    struct Case {
        const char* name;
        std::function<void(StateFolderRule&, testsupport::ScriptedSecurityReader&)> prepare;
        bool create;
        jmsim::StateFolderStatus status;
        bool exists;                     // the folder afterwards
        std::vector<std::wstring> gone;  // below the folder
        std::vector<std::wstring> kept;
    };
    const Case cases[] = {
        {"missing, only read", [](StateFolderRule&, testsupport::ScriptedSecurityReader&) {}, false,
         jmsim::StateFolderStatus::Missing, false, {}, {}},
        {"missing, to be written", [](StateFolderRule&, testsupport::ScriptedSecurityReader&) {}, true,
         jmsim::StateFolderStatus::Trusted, true, {}, {}},
        {"ours, with a drive",
         [](StateFolderRule& t, testsupport::ScriptedSecurityReader&) { t.MakeOurs(); },
         false,
         jmsim::StateFolderStatus::Trusted,
         true,
         {},
         {L"\\state.txt", disk + L"\\data.txt"}},
        {"made in advance by another user, with a state file",
         [](StateFolderRule& t, testsupport::ScriptedSecurityReader& reader) {
             t.MakeInAdvanceWithState("PLANTEDPLANT");
             reader.Report(t.folder_, kUserMadeFolder);
             reader.Report(t.folder_ + L"\\state.txt", kUserMadeFile);
         },
         false,
         jmsim::StateFolderStatus::Trusted,
         true,
         {L"\\state.txt"},
         {}},
        {"a state file another user owns",
         [](StateFolderRule& t, testsupport::ScriptedSecurityReader& reader) {
             t.MakeOurs();
             reader.Report(t.folder_ + L"\\state.txt", kUserMadeFile);
         },
         true,
         jmsim::StateFolderStatus::Trusted,
         true,
         {L"\\state.txt", disk + L"\\data.txt"},
         {}},
        {"a drive's folder Everyone may change",
         [&](StateFolderRule& t, testsupport::ScriptedSecurityReader& reader) {
             t.MakeOurs();
             reader.Report(t.folder_ + disk, L"O:BAD:AI(A;OICI;FA;;;WD)(A;OICIID;FA;;;BA)");
         },
         false,
         jmsim::StateFolderStatus::Trusted,
         true,
         {L"\\state.txt", disk},
         {}},
        {"the folder with an inherited entry",
         [](StateFolderRule& t, testsupport::ScriptedSecurityReader& reader) {
             t.MakeOurs();
             reader.Report(t.folder_, L"O:BAD:AI(A;OICIID;FA;;;SY)(A;OICIID;FA;;;BA)");
         },
         false,
         jmsim::StateFolderStatus::Trusted,
         true,
         {L"\\state.txt"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CleanUp();
        ASSERT_TRUE(testsupport::MakeTestFolder(root_));
        testsupport::ScriptedSecurityReader reader;
        c.prepare(*this, reader);
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
        EXPECT_EQ(jmsim::SecureStateFolder(folder_, c.create, reader), c.status);
        EXPECT_EQ(EntryExists(folder_), c.exists);
        for (const std::wstring& path : c.gone) {
            EXPECT_FALSE(EntryExists(folder_ + path)) << emutest::Narrow(path);
        }
        for (const std::wstring& path : c.kept) {
            EXPECT_TRUE(EntryExists(folder_ + path)) << emutest::Narrow(path);
        }
        if (c.exists) {
            // Ours now, as the volume reports it.
            testsupport::ScriptedSecurityReader asReported;
            EXPECT_EQ(jmsim::SecureStateFolder(folder_, false, asReported), jmsim::StateFolderStatus::Trusted);
        }
    }
}

TEST_F(StateFolderRule, AStoreHeldToTheRuleReadsOnlyAStateOfOurOwn) {
    // Ours: a later store reads the drive back.
    MakeOurs();
    testsupport::ScriptedSecurityReader reader;
    {
        jmsim::StateStore store(folder_, reader);
        EXPECT_EQ(Serials(store), std::vector<std::string>{"OURSOURSOURS"});
    }

    // Made in advance with a planted drive: not read, the folder made anew, and the next update
    // starts from no drives.
    CleanUp();
    ASSERT_TRUE(testsupport::MakeTestFolder(root_));
    MakeInAdvanceWithState("PLANTEDPLANT");
    {
        jmsim::StateStore plain(folder_);
        EXPECT_EQ(Serials(plain), std::vector<std::string>{"PLANTEDPLANT"}) << "a folder of the test's own is read";
    }
    reader.Report(folder_, kUserMadeFolder);
    {
        jmsim::StateStore store(folder_, reader);
        bool read = false;
        EXPECT_EQ(Serials(store, &read), std::vector<std::string>{});
        EXPECT_TRUE(read);
        EXPECT_FALSE(EntryExists(folder_ + L"\\state.txt"));
        EXPECT_TRUE(EntryExists(folder_));
        // Once judged, the store trusts the folder it made for the rest of its life.
        ASSERT_TRUE(AddDrive(store, "NEWNEWNEWNEW"));
        EXPECT_EQ(Serials(store), std::vector<std::string>{"NEWNEWNEWNEW"});
    }

    // Missing: reading makes nothing; writing makes the folder.
    CleanUp();
    ASSERT_TRUE(testsupport::MakeTestFolder(root_));
    reader.Forget();
    {
        jmsim::StateStore store(folder_, reader);
        bool read = false;
        EXPECT_EQ(Serials(store, &read), std::vector<std::string>{});
        EXPECT_TRUE(read);
        EXPECT_FALSE(EntryExists(folder_));
        ASSERT_TRUE(AddDrive(store, "FIRSTFIRST01"));
        EXPECT_EQ(Serials(store), std::vector<std::string>{"FIRSTFIRST01"});
    }

    // Made in advance and written to: the update goes into a folder made anew.
    CleanUp();
    ASSERT_TRUE(testsupport::MakeTestFolder(root_));
    MakeInAdvanceWithState("PLANTEDPLANT");
    reader.Report(folder_, kUserMadeFolder);
    {
        jmsim::StateStore store(folder_, reader);
        ASSERT_TRUE(AddDrive(store, "AFTERAFTER01"));
        reader.Forget();
        jmsim::StateStore later(folder_, reader);
        EXPECT_EQ(Serials(later), std::vector<std::string>{"AFTERAFTER01"});
    }
}

TEST_F(StateFolderRule, ALinkInsideIsNeverKeptAndItsTargetIsNeverTouched) {
    MakeOurs();
    const std::wstring link = folder_ + L"\\drives\\OURSOURSOURS\\cd\\outside";
    ASSERT_TRUE(testsupport::MakeTestFolder(folder_ + L"\\drives\\OURSOURSOURS\\cd"));
    ASSERT_TRUE(linked_.Link(outside_, link));
    testsupport::ScriptedSecurityReader reader;
    const jmsim::StateFolderStatus status = jmsim::SecureStateFolder(folder_, false, reader);
    EXPECT_TRUE(EntryExists(outside_ + L"\\precious.txt"));
    EXPECT_FALSE(EntryExists(folder_ + L"\\state.txt")) << "the state beside the link is not kept";
    // Wine cannot remove a Unix link through Win32: the folder stays, and is never read.
    if (EntryExists(link)) {
        EXPECT_EQ(status, jmsim::StateFolderStatus::Failed);
        jmsim::StateStore store(folder_, reader);
        jmsim::SimState state;
        EXPECT_FALSE(store.Read(state));
        EXPECT_FALSE(store.Update([](jmsim::SimState&) { return true; }));
    } else {
        EXPECT_EQ(status, jmsim::StateFolderStatus::Trusted);
    }
}

}  // namespace
