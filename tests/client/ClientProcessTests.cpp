// The real VelquoraSSD.exe: one client at a time, its window as a person sees it, closing.

#include "Emulator.h"
#include "ServiceStandIn.h"
#include "ScreenPixels.h"
#include "TestFiles.h"
#include "TestProcesses.h"
#include "TestSupport.h"
#include "base/Win32Handles.h"
#include "client/text/LanguageFile.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using testsupport::kJobReportsMs;
using testsupport::kProgramEndsMs;
using testsupport::kWindowFollowsMs;
using testsupport::WaitFor;

struct RunningClient {
    base::UniqueHandle process;
    DWORD processId = 0;
};

RunningClient StartClient(const std::wstring& path) {
    RunningClient client;
    std::wstring commandLine = L"\"" + path + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // The show command of the process is not used: the window shows anyway.
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION info{};
    if (testsupport::CreateProcessPatiently(path.c_str(), commandLine.data(), false, 0, &startup, &info)) {
        ::CloseHandle(info.hThread);
        client.process.reset(info.hProcess);
        client.processId = info.dwProcessId;
    }
    return client;
}

struct FindData {
    DWORD processId;
    HWND found;
};

BOOL CALLBACK FindClientWindow(HWND window, LPARAM parameter) {
    auto* data = reinterpret_cast<FindData*>(parameter);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    wchar_t className[64] = {};
    ::GetClassNameW(window, className, 64);
    if (owner == data->processId && std::wstring(className) == L"VelquoraSSD") {
        data->found = window;
        return FALSE;
    }
    return TRUE;
}

// The client's main window once it is visible; null when none showed within the bound.
HWND WaitForClientWindow(DWORD processId) {
    HWND shown = nullptr;
    (void)WaitFor([&] {
        FindData data{processId, nullptr};
        ::EnumWindows(FindClientWindow, reinterpret_cast<LPARAM>(&data));
        shown = data.found != nullptr && ::IsWindowVisible(data.found) ? data.found : nullptr;
        return shown != nullptr;
    }, kWindowFollowsMs, 100);  // the null window says it
    return shown;
}

DWORD WaitForExit(HANDLE process, DWORD timeoutMs) {
    if (::WaitForSingleObject(process, timeoutMs) != WAIT_OBJECT_0) {
        ::TerminateProcess(process, 99);
        return 99;
    }
    DWORD code = 1;
    ::GetExitCodeProcess(process, &code);
    return code;
}

std::wstring WindowTitle(HWND window) {
    wchar_t title[256] = {};
    ::GetWindowTextW(window, title, 256);
    return title;
}

void CopyFolder(const std::wstring& from, const std::wstring& to) {
    ::CreateDirectoryW(to.c_str(), nullptr);
    WIN32_FIND_DATAW entry{};
    base::UniqueFindHandle find(::FindFirstFileW((from + L"\\*").c_str(), &entry));
    if (!find) {
        return;
    }
    do {
        std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") {
            continue;
        }
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            CopyFolder(from + L"\\" + name, to + L"\\" + name);
        } else {
            ::CopyFileW((from + L"\\" + name).c_str(), (to + L"\\" + name).c_str(), FALSE);
        }
    } while (::FindNextFileW(find.get(), &entry));
}

class ClientProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        SelectLanguageFile();
        EnsureServiceStandIn();  // the service "runs": the client's check asks nothing
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("process-") + info->name();
        drives_ = std::make_unique<EmulatorDrives>(std::wstring(name.begin(), name.end()));
        ASSERT_TRUE(drives_->AddAndPlug(L"VQPROCESS001", L"--password abc123 --locked"));
    }
    std::unique_ptr<EmulatorDrives> drives_;
};

TEST_F(ClientProcessTest, OneClientAtATimeAndItsWindow) {
    RunningClient first = StartClient(ExecutableFolder() + L"VelquoraSSD.exe");
    ASSERT_TRUE(first.process) << "cannot start VelquoraSSD.exe: " << ::GetLastError();
    HWND window = WaitForClientWindow(first.processId);
    ASSERT_NE(window, nullptr) << "no visible window of class VelquoraSSD";
    // The window is visible from its creation on; it is centred before the message loop runs.
    EXPECT_EQ(::WaitForInputIdle(first.process.get(), kWindowFollowsMs), 0u);

    EXPECT_EQ(WindowTitle(window), GetLangText(L"AppName"));
    EXPECT_EQ(WindowTitle(window), L"VELQUORA SSD");
    RECT rect{};
    ASSERT_TRUE(::GetWindowRect(window, &rect));
    EXPECT_EQ(rect.right - rect.left, 900);
    EXPECT_EQ(rect.bottom - rect.top, 600);
    // Centred on the screen it opens on.
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor));
    const RECT& area = monitor.rcWork;
    EXPECT_NEAR((rect.left + rect.right) / 2, (area.left + area.right) / 2, 2);
    EXPECT_NEAR((rect.top + rect.bottom) / 2, (area.top + area.bottom) / 2, 2);
    LONG_PTR style = ::GetWindowLongPtrW(window, GWL_STYLE);
    EXPECT_NE(style & WS_POPUP, 0);
    EXPECT_NE(style & WS_VISIBLE, 0);
    // The icon the window shows is the program's icon group 135.
    {
        base::UniqueModule image(::LoadLibraryExW((ExecutableFolder() + L"VelquoraSSD.exe").c_str(), nullptr,
                                                  LOAD_LIBRARY_AS_DATAFILE));
        ASSERT_TRUE(image);
        EXPECT_NE(::FindResourceW(image.get(), MAKEINTRESOURCEW(135), MAKEINTRESOURCEW(14)), nullptr);
        HICON icon = static_cast<HICON>(::LoadImageW(image.get(), MAKEINTRESOURCEW(135), IMAGE_ICON, 32, 32, 0));
        EXPECT_NE(icon, nullptr);
        if (icon != nullptr) {
            ::DestroyIcon(icon);
        }
    }

    // A second start ends at once with 0 and leaves the first alone.
    EXPECT_EQ(RunProgram(L"VelquoraSSD.exe", L"", kProgramEndsMs), 0);
    EXPECT_EQ(::WaitForSingleObject(first.process.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(::IsWindow(window));
    EXPECT_EQ(WindowTitle(window), L"VELQUORA SSD");

    // The close button (top right of the title bar) ends the client with exit code 0.
    RECT client{};
    ::GetClientRect(window, &client);
    LPARAM closeButton = MAKELPARAM(client.right - 28, 28);
    ::PostMessageW(window, WM_MOUSEMOVE, 0, closeButton);
    ::PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, closeButton);
    ::PostMessageW(window, WM_LBUTTONUP, 0, closeButton);
    EXPECT_EQ(WaitForExit(first.process.get(), kProgramEndsMs), 0u);
}

TEST_F(ClientProcessTest, ClosingByTheSystemEndsWithZero) {
    RunningClient client = StartClient(ExecutableFolder() + L"VelquoraSSD.exe");
    ASSERT_TRUE(client.process);
    HWND window = WaitForClientWindow(client.processId);
    ASSERT_NE(window, nullptr);
    ::PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForExit(client.process.get(), kProgramEndsMs), 0u);
    // The mutex went with the process: a new client starts and shows its window.
    RunningClient again = StartClient(ExecutableFolder() + L"VelquoraSSD.exe");
    ASSERT_TRUE(again.process);
    HWND second = WaitForClientWindow(again.processId);
    EXPECT_NE(second, nullptr);
    if (second != nullptr) {
        ::PostMessageW(second, WM_CLOSE, 0, 0);
    }
    EXPECT_EQ(WaitForExit(again.process.get(), kProgramEndsMs), 0u);
}

// A mutex of the client's name made first by an ordinary program, with its maker's default rights,
// is no running client: the client opens its window all the same.
TEST_F(ClientProcessTest, AnotherProgramsMutexOfTheClientsNameDoesNotSilenceIt) {
    base::UniqueHandle squatter(::CreateMutexW(nullptr, FALSE, L"VelquoraSSD"));
    ASSERT_TRUE(squatter.valid());
    ASSERT_NE(::GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << "a client still runs";
    RunningClient client = StartClient(ExecutableFolder() + L"VelquoraSSD.exe");
    ASSERT_TRUE(client.process);
    HWND window = WaitForClientWindow(client.processId);
    EXPECT_NE(window, nullptr) << "the client ended without a word";
    if (window != nullptr) {
        ::PostMessageW(window, WM_CLOSE, 0, 0);
    }
    EXPECT_EQ(WaitForExit(client.process.get(), kProgramEndsMs), 0u);
}

// A copy of the client whose language file lacks "AppName": the window opens with an empty title.
TEST_F(ClientProcessTest, LanguageFileWithoutAppNameGivesAnEmptyTitle) {
    wchar_t temporary[MAX_PATH] = {};
    DWORD length = ::GetTempPathW(MAX_PATH, temporary);
    std::wstring folder = std::wstring(temporary, length) + L"velquora-client-copy-" +
                          std::to_wstring(::GetCurrentProcessId());
    DeleteFolderTree(folder);
    ::CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring bin = ExecutableFolder();
    ASSERT_TRUE(::CopyFileW((bin + L"VelquoraSSD.exe").c_str(), (folder + L"\\VelquoraSSD.exe").c_str(), FALSE));
    ASSERT_TRUE(::CopyFileW((bin + L"JMUsbDll.dll").c_str(), (folder + L"\\JMUsbDll.dll").c_str(), FALSE));
    CopyFolder(bin + L"skin", folder + L"\\skin");
    const std::wstring file = folder + L"\\skin\\language\\" + languageFile;
    ASSERT_TRUE(::WritePrivateProfileStringW(L"Fields", L"AppName", nullptr, file.c_str()));

    RunningClient client = StartClient(folder + L"\\VelquoraSSD.exe");
    ASSERT_TRUE(client.process);
    HWND window = WaitForClientWindow(client.processId);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(WindowTitle(window), L"");
    ::PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForExit(client.process.get(), kProgramEndsMs), 0u);
    DeleteFolderTree(folder);
}

// Full paths of the modules a process has loaded, in lower case.
std::vector<std::wstring> LoadedModules(HANDLE process) {
    std::vector<HMODULE> modules(512);
    DWORD needed = 0;
    if (!::EnumProcessModules(process, modules.data(), static_cast<DWORD>(modules.size() * sizeof(HMODULE)), &needed)) {
        return {};
    }
    modules.resize(std::min<size_t>(modules.size(), needed / sizeof(HMODULE)));
    std::vector<std::wstring> paths;
    for (HMODULE module : modules) {
        wchar_t path[MAX_PATH] = {};
        if (::GetModuleFileNameExW(process, module, path, MAX_PATH) > 0) {
            ::CharLowerW(path);
            paths.emplace_back(path);
        }
    }
    return paths;
}

const std::wstring* FindModule(const std::vector<std::wstring>& paths, const std::wstring& fileName) {
    for (const std::wstring& path : paths) {
        if (path.size() >= fileName.size() + 1 && path.compare(path.size() - fileName.size(), fileName.size(), fileName) == 0 &&
            path[path.size() - fileName.size() - 1] == L'\\') {
            return &path;
        }
    }
    return nullptr;
}

// The first window draws its skin images with the compiled-in PNG decoder, so neither the
// system's decoders nor GDI+ are loaded; it reads its skin files without the shell's streams, and
// makes screen readers' strings only when one asks. Its password field comes from the version-6
// common controls that the manifest names.
TEST_F(ClientProcessTest, FirstWindowLoadsOnlyTheLibrariesItDraws) {
    RunningClient client = StartClient(ExecutableFolder() + L"VelquoraSSD.exe");
    ASSERT_TRUE(client.process);
    HWND window = WaitForClientWindow(client.processId);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(::WaitForInputIdle(client.process.get(), kWindowFollowsMs), 0u);
    // d3d9 comes once the window has painted and its queue is idle: then the images are drawn.
    std::vector<std::wstring> modules;
    (void)WaitFor([&] {
        modules = LoadedModules(client.process.get());
        return FindModule(modules, L"d3d9.dll") != nullptr;
    }, kWindowFollowsMs, 100);  // checked below
    ASSERT_NE(FindModule(modules, L"d3d9.dll"), nullptr);
    EXPECT_EQ(FindModule(modules, L"windowscodecs.dll"), nullptr);
    EXPECT_EQ(FindModule(modules, L"gdiplus.dll"), nullptr);
    EXPECT_EQ(FindModule(modules, L"shlwapi.dll"), nullptr);
    EXPECT_EQ(FindModule(modules, L"oleaut32.dll"), nullptr);
    const std::wstring* commonControls = FindModule(modules, L"comctl32.dll");
    ASSERT_NE(commonControls, nullptr);
    EXPECT_NE(commonControls->find(L"common-controls"), std::wstring::npos) << *commonControls;
    ::PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForExit(client.process.get(), kProgramEndsMs), 0u);
}

BOOL CALLBACK FindVisibleEdit(HWND child, LPARAM parameter) {
    wchar_t className[32] = {};
    ::GetClassNameW(child, className, 32);
    if (::IsWindowVisible(child) && ::lstrcmpiW(className, L"Edit") == 0) {
        *reinterpret_cast<HWND*>(parameter) = child;
        return FALSE;
    }
    return TRUE;
}

// The client's one visible edit field (the locked drive's password) once it shows.
HWND WaitForVisibleEdit(HWND window) {
    HWND edit = nullptr;
    (void)WaitFor([&] {
        ::EnumChildWindows(window, FindVisibleEdit, reinterpret_cast<LPARAM>(&edit));
        return edit != nullptr;
    }, kWindowFollowsMs, 100);  // the null field says it
    return edit;
}

// The locked drive's password field of the real program (with its manifest and fonts): each
// typed character shows as one mask character.
TEST_F(ClientProcessTest, TypedPasswordShowsOneMaskPerCharacter) {
    RunningClient client = StartClient(ExecutableFolder() + L"VelquoraSSD.exe");
    ASSERT_TRUE(client.process);
    HWND window = WaitForClientWindow(client.processId);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(::WaitForInputIdle(client.process.get(), kWindowFollowsMs), 0u);
    HWND edit = WaitForVisibleEdit(window);
    ASSERT_NE(edit, nullptr) << "no visible password field on the locked drive's page";
    const std::wstring typed = L"pass1234";
    for (wchar_t ch : typed) {
        DWORD_PTR result = 0;
        EXPECT_NE(::SendMessageTimeoutW(edit, WM_CHAR, ch, 1, SMTO_ABORTIFHUNG, kWindowFollowsMs, &result), 0);
    }
    int drawn = 0;
    (void)WaitFor([&] {
        drawn = DarkMarksDrawn(edit);
        return drawn == static_cast<int>(typed.size());
    }, kWindowFollowsMs, 100);  // checked below
    // The text itself is not readable from another process (a password field), only its look.
    EXPECT_EQ(drawn, static_cast<int>(typed.size()));
    ::PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForExit(client.process.get(), kProgramEndsMs), 0u);
}

// The window is closed while the drive still works on an unlock: the worker ends its call before
// the SDK goes, and the process ends normally.
TEST_F(ClientProcessTest, ClosingDuringAnUnlockEndsCleanly) {
    ASSERT_EQ(drives_->Run(L"delay VQPROCESS001 AP_Login 3000"), 0);
    RunningClient client = StartClient(ExecutableFolder() + L"VelquoraSSD.exe");
    ASSERT_TRUE(client.process);
    HWND window = WaitForClientWindow(client.processId);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(::WaitForInputIdle(client.process.get(), kWindowFollowsMs), 0u);
    HWND edit = WaitForVisibleEdit(window);
    ASSERT_NE(edit, nullptr) << "no visible password field on the locked drive's page";
    DWORD_PTR result = 0;
    for (wchar_t ch : std::wstring(L"abc123")) {
        ASSERT_NE(::SendMessageTimeoutW(edit, WM_CHAR, ch, 1, SMTO_ABORTIFHUNG, kWindowFollowsMs, &result), 0);
    }
    // Enter: the page's default button starts the unlock.
    ASSERT_NE(::SendMessageTimeoutW(edit, WM_KEYDOWN, VK_RETURN, 1, SMTO_ABORTIFHUNG, kWindowFollowsMs, &result), 0);
    // Closed while the drive is answering the login, not before it began.
    ASSERT_TRUE(WaitFor([&] { return drives_->LateAnswersBegun(L"VQPROCESS001", "AP_Login") >= 1; }, kJobReportsMs));
    ASSERT_EQ(drives_->PasswordState(L"VQPROCESS001"), "locked") << "the drive answered too early";
    ::PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForExit(client.process.get(), kProgramEndsMs), 0u);
    // The call was not cut off: the drive is open.
    EXPECT_EQ(drives_->PasswordState(L"VQPROCESS001"), "unlocked");
}

bool HasVisibleEdit(HWND window) {
    HWND edit = nullptr;
    ::EnumChildWindows(window, FindVisibleEdit, reinterpret_cast<LPARAM>(&edit));
    return edit != nullptr;
}

bool WaitForVisibleEditState(HWND window, bool shown) {
    return WaitFor([&] { return HasVisibleEdit(window) == shown; }, kWindowFollowsMs, 100);
}

// The program follows the drive while it runs: pulled, the locked drive's page goes; plugged
// again, it comes back.
TEST_F(ClientProcessTest, FollowsTheDriveWhileItRuns) {
    RunningClient client = StartClient(ExecutableFolder() + L"VelquoraSSD.exe");
    ASSERT_TRUE(client.process);
    HWND window = WaitForClientWindow(client.processId);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(WaitForVisibleEditState(window, true)) << "no locked drive's page";
    ASSERT_EQ(drives_->Run(L"unplug VQPROCESS001"), 0);
    EXPECT_TRUE(WaitForVisibleEditState(window, false)) << "the page stayed after the drive was pulled";
    ASSERT_EQ(drives_->Run(L"plug VQPROCESS001"), 0);
    EXPECT_TRUE(WaitForVisibleEditState(window, true)) << "the drive's page did not come back";
    ::PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForExit(client.process.get(), kProgramEndsMs), 0u);
}

TEST(ClientResourcesTest, VersionAndManifest) {
    const std::wstring path = ExecutableFolder() + L"VelquoraSSD.exe";
    DWORD ignored = 0;
    DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::string block(size, '\0');
    ASSERT_TRUE(::GetFileVersionInfoW(path.c_str(), 0, size, block.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0u);
    WORD* translation = nullptr;
    ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                                 &length));
    ASSERT_GE(length, 4u);
    EXPECT_EQ(translation[0], 0x0804);
    EXPECT_EQ(translation[1], 1200);

    base::UniqueModule image(::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    ASSERT_TRUE(image);
    HRSRC manifest = ::FindResourceW(image.get(), MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(manifest, nullptr);
    HGLOBAL loaded = ::LoadResource(image.get(), manifest);
    ASSERT_NE(loaded, nullptr);
    std::string text(static_cast<const char*>(::LockResource(loaded)), ::SizeofResource(image.get(), manifest));
    EXPECT_NE(text.find("level=\"requireAdministrator\" uiAccess=\"false\""), std::string::npos);
    EXPECT_NE(text.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string::npos);
#if defined(_WIN64)
    EXPECT_NE(text.find("processorArchitecture=\"amd64\""), std::string::npos);
#else
    EXPECT_NE(text.find("processorArchitecture=\"x86\""), std::string::npos);
#endif
}

// The genuine client and tool copied outside the program folder (as onto a drive's CD unit) with a
// library of somebody else's beside them: its digest is on no accepted list, so neither program
// ever loads it, whatever it is asked to do.
TEST_F(ClientProcessTest, ALibraryBesideACopiedClientOrToolIsNeverLoaded) {
    wchar_t temporary[MAX_PATH] = {};
    const DWORD length = ::GetTempPathW(MAX_PATH, temporary);
    const std::wstring folder = std::wstring(temporary, length) + L"velquora-foreign-library-" +
                                std::to_wstring(::GetCurrentProcessId());
    DeleteFolderTree(folder);
    ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring bin = ExecutableFolder();
    for (const wchar_t* program : {L"VelquoraSSD.exe", L"vqssd.exe"}) {
        ASSERT_TRUE(::CopyFileW((bin + program).c_str(), (folder + L"\\" + program).c_str(), FALSE));
    }
    ASSERT_TRUE(::CopyFileW((bin + L"library_marker.dll").c_str(), (folder + L"\\JMUsbDll.dll").c_str(), FALSE));
    CopyFolder(bin + L"skin", folder + L"\\skin");
    // The marker library leaves "<its path>.loaded" wherever a process maps it.
    const std::wstring marker = folder + L"\\JMUsbDll.dll.loaded";

    // The client binds the library before its window shows.
    RunningClient client = StartClient(folder + L"\\VelquoraSSD.exe");
    ASSERT_TRUE(client.process);
    HWND window = WaitForClientWindow(client.processId);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(::GetFileAttributesW(marker.c_str()), INVALID_FILE_ATTRIBUTES) << "the client loaded it";
    ::PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForExit(client.process.get(), kProgramEndsMs), 0u);

    for (const char* command : {"status", "unlock"}) {
        SCOPED_TRACE(command);
        const testsupport::ProcessResult tool = testsupport::RunCaptured(folder + L"\\vqssd.exe",
                                                                         std::wstring(command, command + std::strlen(command)));
        EXPECT_NE(tool.exitCode, testsupport::kProgramNotStarted) << tool.errors;
        EXPECT_EQ(::GetFileAttributesW(marker.c_str()), INVALID_FILE_ATTRIBUTES) << "the tool loaded it: " << tool.output;
    }
    DeleteFolderTree(folder);
}

}  // namespace
