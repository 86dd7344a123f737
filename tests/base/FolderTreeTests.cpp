// Folder-tree removal by handle: plain trees, links at several depths, a link as the folder or
// as its parent, and a folder swapped for a link between the listing and the descent. Links are
// Unix symbolic links, which Wine lists as directory links (0x410) and cannot remove through
// Win32: where a link stays, the checks are that its target survives and nothing was entered.

#include "base/FolderTree.h"
#include "base/Win32Handles.h"

#include "UnixLinks.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The tests plant real folders, files and links under one root in the temp folder, run
// base::RemoveFolderTree on them and compare the reported outcome with what is left on disk. The
// fixture lays out two siblings below root_: tree_, where removals are tried, and outside_, which
// links point to and which must survive. It empties the root before and after a test. Links are
// remembered in links_, because CleanUp takes them away through the Unix side before it removes
// the root. SwapForLink joins in as the removal's observer and changes the disk while the removal
// runs.
std::wstring TempRoot() {
    wchar_t buffer[MAX_PATH] = {};
    const DWORD length = ::GetTempPathW(MAX_PATH, buffer);
    std::wstring folder(buffer, length);
    // GetTempPathW ends its path with a backslash, so the name is appended directly. The process
    // id keeps test programs that run at the same time apart: process 1234 works in
    // velquora-foldertree-1234.
    folder += L"velquora-foldertree-" + std::to_wstring(::GetCurrentProcessId());
    return folder;
}

// A failed attribute query of any kind reads as absent. Files and folders both count as existing.
bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void WriteFile(const std::wstring& path, const char* text) {
    // CREATE_ALWAYS empties a file that is already there, but the open fails if that file is
    // read-only.
    base::UniqueFileHandle file(
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file) << "cannot write " << std::string(path.begin(), path.end());
    DWORD written = 0;
    // The leading colons select the Win32 function instead of this helper of the same name. The
    // terminator is not written, so "x" makes a file of one byte.
    ASSERT_TRUE(::WriteFile(file.get(), text, static_cast<DWORD>(std::strlen(text)), &written, nullptr));
}

void MakeFolder(const std::wstring& path) {
    // An existing folder is accepted, because tests call this again for tree_, which SetUp has
    // already made. One level is created per call, so the parent must be there first.
    ASSERT_TRUE(::CreateDirectoryW(path.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS)
        << std::string(path.begin(), path.end());
}

using testsupport::PlantLink;
using testsupport::RemoveLinkThroughUnix;

class FolderTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = TempRoot();
        // links_ is still empty here, so this only removes a root left over from an earlier run
        // with the same process id.
        CleanUp();
        MakeFolder(root_);
        tree_ = root_ + L"\\tree";
        outside_ = root_ + L"\\outside";
        MakeFolder(tree_);
        MakeFolder(outside_);
        MakeFolder(outside_ + L"\\inner");
        WriteFile(outside_ + L"\\precious.txt", "precious");
        WriteFile(outside_ + L"\\inner\\deep.txt", "deep");
    }
    void TearDown() override { CleanUp(); }

    void CleanUp() {
        // Links go first: under Wine the removal below cannot take them away, and a link that
        // stayed would keep its folder and the root.
        for (const std::wstring& link : links_) {
            (void)RemoveLinkThroughUnix(link);
        }
        links_.clear();
        if (Exists(root_)) {
            base::FolderTreeOptions options;
            // A test that stopped early may leave a read-only file behind, which would otherwise
            // hold the root.
            options.clearReadOnly = true;
            (void)base::RemoveFolderTree(root_, options);
        }
    }

    void Link(const std::wstring& target, const std::wstring& linkPath) {
        ASSERT_TRUE(PlantLink(target, linkPath)) << "cannot plant a link at " << std::string(linkPath.begin(), linkPath.end());
        // Reached only when the link was planted, so links_ never names a link that failed to
        // appear.
        links_.push_back(linkPath);
    }

    void ExpectOutsideIntact() const {
        // One file lies directly in the link's target and one a level deeper, so both a shallow
        // and a deep descent through a link would show.
        EXPECT_TRUE(Exists(outside_ + L"\\precious.txt"));
        EXPECT_TRUE(Exists(outside_ + L"\\inner\\deep.txt"));
    }

    std::wstring root_;
    std::wstring tree_;
    std::wstring outside_;
    std::vector<std::wstring> links_;
};

TEST_F(FolderTreeTest, RemovesANestedTreeDeepestFirst) {
    std::wstring level = tree_;
    // Builds tree\a\b\c\d with a file on each of the four levels; a folder can only go once
    // everything below it has gone.
    for (const wchar_t* name : {L"a", L"b", L"c", L"d"}) {
        level += L"\\";
        level += name;
        MakeFolder(level);
        WriteFile(level + L"\\file.txt", "x");
    }
    WriteFile(tree_ + L"\\top.txt", "x");
    // With and without a trailing backslash the same tree goes.
    const base::FolderTreeResult result = base::RemoveFolderTree(tree_ + L"\\");
    EXPECT_EQ(result.outcome, base::FolderTreeOutcome::Removed) << result.error;
    EXPECT_EQ(result.error, static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_FALSE(Exists(tree_));
}

TEST_F(FolderTreeTest, ReadOnlyFilesStayUnlessClearingIsAsked) {
    struct Case {
        const char* name;
        bool removeTop;
        bool clearReadOnly;
        base::FolderTreeOutcome outcome;
        bool treeStays;
        bool readOnlyStays;
    };
    // The four combinations of the two options. Without clearing, readonly.txt keeps sub, and sub
    // keeps tree, so removal and emptying both end as Incomplete. With removeTop off, an emptied
    // tree that still stands is a full success: Removed with treeStays true.
    const Case cases[] = {
        {"remove, read-only stays", true, false, base::FolderTreeOutcome::Incomplete, true, true},
        {"remove, read-only cleared", true, true, base::FolderTreeOutcome::Removed, false, false},
        {"empty, read-only cleared", false, true, base::FolderTreeOutcome::Removed, true, false},
        {"empty, read-only stays", false, false, base::FolderTreeOutcome::Incomplete, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A case that removed the top folder leaves nothing for the next one, so each case builds
        // its tree anew.
        MakeFolder(tree_);
        MakeFolder(tree_ + L"\\sub");
        const std::wstring readOnly = tree_ + L"\\sub\\readonly.txt";
        WriteFile(readOnly, "r");
        WriteFile(tree_ + L"\\plain.txt", "p");
        ASSERT_TRUE(::SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
        base::FolderTreeOptions options;
        options.removeTopFolder = c.removeTop;
        options.clearReadOnly = c.clearReadOnly;
        const base::FolderTreeResult result = base::RemoveFolderTree(tree_, options);
        EXPECT_EQ(result.outcome, c.outcome);
        if (c.outcome == base::FolderTreeOutcome::Incomplete) {
            EXPECT_NE(result.error, static_cast<DWORD>(ERROR_SUCCESS)) << "the error of what stayed";
        }
        EXPECT_EQ(Exists(tree_), c.treeStays);
        EXPECT_EQ(Exists(readOnly), c.readOnlyStays);
        // The plain file goes in all four cases: a file that stays does not stop the removal of
        // the others.
        EXPECT_FALSE(Exists(tree_ + L"\\plain.txt"));
        if (Exists(readOnly)) {
            ASSERT_TRUE(::SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL));
        }
        base::FolderTreeOptions cleanup;
        cleanup.clearReadOnly = true;
        (void)base::RemoveFolderTree(tree_, cleanup);
    }
}

TEST_F(FolderTreeTest, MissingFolderOrFileInPlaceOfAFolderTouchesNothing) {
    WriteFile(tree_ + L"\\file.txt", "x");
    struct Case {
        std::wstring path;
        DWORD error;
    };
    // The error tells the cases apart: the last name is missing, a folder on the way is missing,
    // or the name exists but is a file.
    const Case cases[] = {
        {tree_ + L"\\missing", ERROR_FILE_NOT_FOUND},
        {tree_ + L"\\missing\\below", ERROR_PATH_NOT_FOUND},
        {tree_ + L"\\file.txt", ERROR_DIRECTORY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
        const base::FolderTreeResult result = base::RemoveFolderTree(c.path);
        EXPECT_EQ(result.outcome, base::FolderTreeOutcome::OpenFailed);
        EXPECT_EQ(result.error, c.error);
        // reached() is false when the removal never got to the folder asked for, as also with a
        // link in the path; a top folder that is itself a link counts as reached.
        EXPECT_FALSE(result.reached());
    }
    EXPECT_TRUE(Exists(tree_ + L"\\file.txt"));
}

TEST_F(FolderTreeTest, LinksAtSeveralDepthsAreNeverEntered) {
    // Links at depth 1, 2 and 3 of the tree, all to the outside folder; plain files beside each.
    const std::wstring depths[] = {tree_, tree_ + L"\\one", tree_ + L"\\one\\two"};
    // The outermost folder comes first, since MakeFolder creates a single level.
    for (const std::wstring& folder : depths) {
        MakeFolder(folder);
        WriteFile(folder + L"\\plain.txt", "x");
    }
    for (const std::wstring& folder : depths) {
        Link(outside_, folder + L"\\link");
    }
    const base::FolderTreeResult result = base::RemoveFolderTree(tree_);
    ExpectOutsideIntact();
    for (const std::wstring& folder : depths) {
        // The plain file is gone at each depth, so a link neither stops the removal of its
        // neighbours nor the descent into real folders beside it.
        EXPECT_FALSE(Exists(folder + L"\\plain.txt")) << std::string(folder.begin(), folder.end());
    }
    // On Windows the links go as links; Wine cannot remove them through Win32, so they stay
    // with the folders that hold them, and the removal says it is incomplete.
    if (Exists(tree_)) {
        EXPECT_EQ(result.outcome, base::FolderTreeOutcome::Incomplete);
    } else {
        EXPECT_EQ(result.outcome, base::FolderTreeOutcome::Removed);
    }
}

TEST_F(FolderTreeTest, AFolderThatIsALinkIsNotEntered) {
    const std::wstring top = root_ + L"\\toplink";
    Link(outside_, top);
    const base::FolderTreeResult result = base::RemoveFolderTree(top);
    EXPECT_EQ(result.outcome, base::FolderTreeOutcome::TopIsLink);
    EXPECT_TRUE(result.reached());
    ExpectOutsideIntact();
}

TEST_F(FolderTreeTest, ALinkAsAParentTouchesNothing) {
    // <root>\tree\parentlink -> outside; the folder asked for lies behind that link.
    Link(outside_, tree_ + L"\\parentlink");
    for (bool removeTop : {true, false}) {
        base::FolderTreeOptions options;
        options.removeTopFolder = removeTop;
        options.clearReadOnly = true;
        // The folder inner really exists behind the link, so a removal that let the system resolve
        // the whole path would find it and delete deep.txt.
        const base::FolderTreeResult result = base::RemoveFolderTree(tree_ + L"\\parentlink\\inner", options);
        EXPECT_EQ(result.outcome, base::FolderTreeOutcome::LinkInPath);
        EXPECT_FALSE(result.reached());
        ExpectOutsideIntact();
    }
}

// Swaps the folder "victim" for a link to the outside folder after the listing showed it as a
// plain folder, before it is opened.
class SwapForLink final : public base::FolderTreeObserver {
public:
    SwapForLink(std::wstring target) : target_(std::move(target)) {}
    void BeforeOpeningEntry(const std::wstring& folderPath, const std::wstring& entryName) override {
        // Acts once, on the first entry of that name; other entries pass unchanged.
        if (entryName != L"victim" || swapped) {
            return;
        }
        const std::wstring victim = folderPath + L"\\victim";
        // The real folder moves one level up, out of the folder being listed: from tree to the
        // root, or from tree\level to tree.
        movedTo = folderPath + L"\\..\\victim-moved";
        // The move has to come first, as it frees the name for the link. If it fails, no link is
        // planted and swapped stays false.
        swapped = ::MoveFileW(victim.c_str(), movedTo.c_str()) && PlantLink(target_, victim);
        linkPath = victim;
    }
    bool swapped = false;
    std::wstring movedTo;
    std::wstring linkPath;

private:
    std::wstring target_;
};

TEST_F(FolderTreeTest, AFolderSwappedForALinkBetweenListingAndDescentIsNotEntered) {
    // The swap at the top of the tree and one level down.
    for (const wchar_t* parent : {L"", L"\\level"}) {
        SCOPED_TRACE(parent[0] == L'\0' ? "at the top" : "one level down");
        const std::wstring folder = tree_ + parent;
        MakeFolder(folder);
        MakeFolder(folder + L"\\victim");
        WriteFile(folder + L"\\victim\\own.txt", "own");
        WriteFile(folder + L"\\beside.txt", "beside");
        SwapForLink swap(outside_);
        base::FolderTreeOptions options;
        options.observer = &swap;
        const base::FolderTreeResult result = base::RemoveFolderTree(tree_, options);
        // Without the swap the checks below would pass on an ordinary removal and prove nothing
        // about links.
        ASSERT_TRUE(swap.swapped) << "the test could not swap the folder";
        // Recorded at once, so that TearDown still removes the link if the test ends early.
        links_.push_back(swap.linkPath);
        ExpectOutsideIntact();
        EXPECT_TRUE(result.reached());
        EXPECT_FALSE(Exists(folder + L"\\beside.txt"));
        // The moved folder was not in the listing: untouched.
        EXPECT_TRUE(Exists(swap.movedTo + L"\\own.txt"));
        if (Exists(swap.linkPath)) {
            EXPECT_EQ(result.outcome, base::FolderTreeOutcome::Incomplete);
        }
        (void)RemoveLinkThroughUnix(swap.linkPath);
        base::FolderTreeOptions cleanup;
        cleanup.clearReadOnly = true;
        (void)base::RemoveFolderTree(swap.movedTo, cleanup);
        (void)base::RemoveFolderTree(tree_, cleanup);
        // The next round creates tree\level with MakeFolder, which needs tree to exist.
        MakeFolder(tree_);
    }
}

}  // namespace
