// Libraries planted beside the programs are never loaded: marker libraries named like every
// system library the programs use outside the known system set sit in each program's folder
// while the programs run their main paths (the service installed and started by hand, the client
// it opens on a locked drive, the launcher, the emulator's tool, the cleaner).

#include "Emulator.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace testsupport;

const char* const kPlantedNames[] = {"userenv", "wtsapi32", "msimg32", "xmllite", "d3d9",     "oleacc",       "bcrypt",
                                     "version", "uxtheme",  "dwmapi",  "crypt32", "wintrust", "windowscodecs"};
const char kProgramFolder[] = "C:\\ProgramData\\Halvenmoor\\VelquoraSSD\\";
const char kCleanerFolder[] = "C:\\LibraryMarkers\\cleaner\\";
const char kToolFolder[] = "C:\\LibraryMarkers\\tool\\";

bool CopyInto(const std::string& name, const std::string& folder) {
    return ::CopyFileA((ProgramFolder() + name).c_str(), (folder + name).c_str(), FALSE) != 0;
}

bool CopyTree(const std::string& from, const std::string& to) {
    if (!CreateFolders(to)) {
        return false;
    }
    WIN32_FIND_DATAA entry{};
    base::UniqueFindHandle find(::FindFirstFileA((from + "\\*").c_str(), &entry));
    if (!find) {
        return false;
    }
    do {
        const std::string name = entry.cFileName;
        if (name == "." || name == "..") {
            continue;
        }
        const bool copied = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                                ? CopyTree(from + "\\" + name, to + "\\" + name)
                                : ::CopyFileA((from + "\\" + name).c_str(), (to + "\\" + name).c_str(), FALSE) != 0;
        if (!copied) {
            return false;
        }
    } while (::FindNextFileA(find.get(), &entry));
    return true;
}

bool PlantMarkers(const std::string& folder) {
    for (const char* name : kPlantedNames) {
        if (!::CopyFileA((ProgramFolder() + "library_marker.dll").c_str(), (folder + name + ".dll").c_str(), FALSE)) {
            return false;
        }
    }
    return true;
}

// The names of the planted libraries that were loaded from `folder`.
std::vector<std::string> LoadedMarkers(const std::string& folder) {
    std::vector<std::string> loaded;
    for (const char* name : kPlantedNames) {
        if (EntryExists(Wide(folder + name + ".dll.loaded"))) {
            loaded.push_back(name);
        }
    }
    return loaded;
}

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

bool ClientWindowShown() {
    HWND window = ::FindWindowW(L"VelquoraSSD", nullptr);
    return window != nullptr && ::IsWindowVisible(window);
}

// Closes the client as its owner would and waits until it has gone.
bool CloseClient() {
    HWND window = ::FindWindowW(L"VelquoraSSD", nullptr);
    if (window == nullptr) {
        return false;
    }
    ::PostMessageW(window, WM_CLOSE, 0, 0);
    return WaitFor([] { return CountProcessesNamed("VelquoraSSD.exe") == 0; }, kProcessGoesMs);
}

// The emulator's tool of the build folder, for setting up and clearing the test's drive.
void ForgetTestDrive() { (void)RunBridgesimLine(L"remove VQMARKER0001"); }

class LibraryMarkerTest : public ::testing::Test {
protected:
    void SetUp() override { ForgetTestDrive(); }
    void TearDown() override {
        ForgetTestDrive();
        TerminateProcessesNamed("VelquoraSSD.exe");
        (void)RemoveService("VelquoraSSDServer");
        TerminateProcessesNamed("VelquoraSSDServer.exe");
        RemoveTree("C:\\ProgramData\\Halvenmoor");
        RemoveTree("C:\\LibraryMarkers");
    }
};

TEST_F(LibraryMarkerTest, NoPlantedLibraryIsLoaded) {
    // The program folder as installed, with the markers beside the programs.
    ASSERT_TRUE(CreateFolders(kProgramFolder));
    for (const char* program : {"VelquoraSSD.exe", "VelquoraSSDServer.exe", "VelquoraSSDLauncher.exe", "JMUsbDll.dll"}) {
        ASSERT_TRUE(CopyInto(program, kProgramFolder)) << program;
    }
    ASSERT_TRUE(CopyTree(ProgramFolder() + "skin", std::string(kProgramFolder) + "skin"));
    ASSERT_TRUE(CreateFolders(kCleanerFolder));
    ASSERT_TRUE(CopyInto("VelquoraSSD_Clear.exe", kCleanerFolder));
    // The cleaner makes no drive call, so even the bridge library beside it is never loaded.
    ASSERT_TRUE(::CopyFileA((ProgramFolder() + "library_marker.dll").c_str(),
                            (std::string(kCleanerFolder) + "JMUsbDll.dll").c_str(), FALSE));
    ASSERT_TRUE(CreateFolders(kToolFolder));
    ASSERT_TRUE(CopyInto("bridgesim.exe", kToolFolder));
    for (const char* folder : {kProgramFolder, kCleanerFolder, kToolFolder}) {
        ASSERT_TRUE(PlantMarkers(folder)) << folder;
    }

    // The marker tells when it is loaded.
    {
        const std::string probe = std::string(kToolFolder) + "probe.dll";
        ASSERT_TRUE(::CopyFileA((ProgramFolder() + "library_marker.dll").c_str(), probe.c_str(), FALSE));
        HMODULE loaded = ::LoadLibraryA(probe.c_str());
        ASSERT_NE(loaded, nullptr);
        ::FreeLibrary(loaded);
        EXPECT_TRUE(EntryExists(Wide(probe + ".loaded")));
    }

    // The emulator's tool defines and plugs a locked drive.
    const std::string tool = std::string("\"") + kToolFolder + "bridgesim.exe\" ";
    ASSERT_EQ(RunToEnd(tool + "add VQMARKER0001 --password abc123 --locked", kProgramEndsMs), 0u);
    ASSERT_EQ(RunToEnd(tool + "plug VQMARKER0001", kProgramEndsMs), 0u);

    // The service program started by hand installs and starts the service; the service opens the
    // client on the locked drive.
    ASSERT_EQ(RunToEnd(std::string("\"") + kProgramFolder + "VelquoraSSDServer.exe\"", kProgramEndsMs), 0u);
    ASSERT_TRUE(WaitForServiceState("VelquoraSSDServer", SERVICE_RUNNING, kServiceStateMs));
    ASSERT_TRUE(WaitFor(ClientWindowShown, kWindowFollowsMs)) << "the service did not open the client";
    ASSERT_TRUE(CloseClient());

    // The launcher opens the client beside it.
    ChildProcess launcher;
    ASSERT_TRUE(launcher.Start(std::string("\"") + kProgramFolder + "VelquoraSSDLauncher.exe\""));
    DWORD launcherExit = 1;
    EXPECT_TRUE(launcher.WaitForExit(kProgramEndsMs, &launcherExit));
    EXPECT_TRUE(WaitFor(ClientWindowShown, kWindowFollowsMs)) << "the launcher did not open the client, exit " << launcherExit;
    (void)CloseClient();
    EXPECT_EQ(LoadedMarkers(kProgramFolder), std::vector<std::string>{}) << Joined(LoadedMarkers(kProgramFolder));
    EXPECT_EQ(LoadedMarkers(kToolFolder), std::vector<std::string>{}) << Joined(LoadedMarkers(kToolFolder));

    // The cleaner stops the server, removes the services and the folders, and says so.
    ChildProcess cleaner;
    ASSERT_TRUE(cleaner.Start(std::string("\"") + kCleanerFolder + "VelquoraSSD_Clear.exe\""));
    MessageBoxView box;
    EXPECT_TRUE(WaitFor([&] { return (box = FindAnyMessageBox()).window != nullptr; }, kWindowFollowsMs));
    if (box.window != nullptr) {
        PressButton(box, box.hasYes ? IDYES : IDOK);
    }
    EXPECT_TRUE(cleaner.WaitForExit(kProgramEndsMs));
    EXPECT_EQ(LoadedMarkers(kCleanerFolder), std::vector<std::string>{}) << Joined(LoadedMarkers(kCleanerFolder));
    EXPECT_FALSE(EntryExists(Wide(std::string(kCleanerFolder) + "JMUsbDll.dll.loaded")));
}

}  // namespace
