/*
 * Sets up and inspects the machine state a story starts from, across the file system, the service
 * manager and running processes. The queries open the service anew on each call, and the waits
 * poll them every 100 ms until the state shows or the time runs out. The set-ups copy files from
 * the build's folder, start a program and then wait for proof that it came up. Each set-up stops
 * at its first failure and leaves what it had done so far in place.
 */
#include "InstalledSuite.h"

#include "TestText.h"
#include "TestSupport.h"
#include "base/Win32Handles.h"
#include "cleaner/Cleaner.h"

#include <shellapi.h>

#include <vector>

namespace installed {
namespace {

using namespace testsupport;

constexpr const char* kSuiteFiles[] = {"VelquoraSSD.exe",  "VelquoraSSDServer.exe",       "VelquoraSSD_Clear.exe",
                                       "JMUsbDll.dll",     "skin\\main_device.xml",       "skin\\res.xml",
                                       "skin\\DeviceItem.xml", "skin\\language\\English.ini", "skin\\language\\Chinese.ini",
                                       nullptr};

std::string Quote(const std::string& path) {
    std::string quoted(1, '"');
    quoted.append(path);
    quoted.push_back('"');
    return quoted;
}

// Copies files or a folder with the shell, silently; `from` may name several, each ended by a
// zero, the list by a second one.
bool ShellCopy(const std::wstring& from, const std::wstring& to) {
    // The shell reads a list that ends at an empty string. For "C:\a" the appended zero ends the
    // path and the one c_str() supplies ends the list; without it the shell would read past the
    // buffer.
    std::wstring fromList = from + L'\0';
    std::wstring toList = to + L'\0';
    SHFILEOPSTRUCTW operation{};
    operation.wFunc = FO_COPY;
    operation.pFrom = fromList.c_str();
    operation.pTo = toList.c_str();
    operation.fFlags = FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_SILENT | FOF_NOERRORUI;
    return ::SHFileOperationW(&operation) == 0;
}

using testsupport::Wide;

}  // namespace

// The array ends with a null pointer, so callers walk it until they meet null.
const char* const* SuiteFiles() { return kSuiteFiles; }

// Every failure returns the defaults with `read` still false, so check `read` before trusting the
// other fields.
ServiceConfig ReadServiceConfig(const char* serviceName) {
    ServiceConfig config;
    base::UniqueServiceHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager) {
        return config;
    }
    base::UniqueServiceHandle service(::OpenServiceA(manager.get(), serviceName, SERVICE_QUERY_CONFIG));
    if (!service) {
        return config;
    }
    // This call is expected to fail: given no buffer, it only reports the size needed, which
    // covers the structure and the strings it points to.
    DWORD needed = 0;
    ::QueryServiceConfigA(service.get(), nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    auto* query = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data());
    if (needed == 0 || !::QueryServiceConfigA(service.get(), query, needed, &needed)) {
        return config;
    }
    config.read = true;
    // The pointer leads into `buffer`, so the text is copied out before the buffer goes.
    config.binaryPath = query->lpBinaryPathName != nullptr ? query->lpBinaryPathName : "";
    config.startType = query->dwStartType;
    config.serviceType = query->dwServiceType;
    return config;
}

bool ServiceRunning(const char* serviceName) {
    ServiceQuery query = QueryService(serviceName);
    return query.exists && query.status.dwCurrentState == SERVICE_RUNNING;
}

bool WaitForServiceRunning(DWORD timeoutMs) {
    return WaitFor([] { return ServiceRunning(kServiceName); }, timeoutMs, 100);
}

bool WaitForServiceGone(const char* serviceName, DWORD timeoutMs) {
    return WaitFor([serviceName] { return !QueryService(serviceName).exists; }, timeoutMs, 100);
}

void RemoveEveryGeneration() {
    TerminateProcessesNamed("VelquoraSSD.exe");
    // Processes are ended before their folder is removed, because Windows refuses to delete the
    // file of a running program.
    for (const cleaner::Generation* generation : {&cleaner::kPreviousGeneration, &cleaner::kCurrentGeneration}) {
        TerminateProcessesNamed(generation->processName);
        (void)RemoveService(generation->serviceName);
        RemoveTree(cleaner::ProgramFolderOf(*generation));
    }
}

bool EnsureSuiteInstalled() {
    if (ServiceRunning(kServiceName)) {
        return true;
    }
    const std::wstring bin = Wide(ProgramFolder());
    const std::wstring folder = Wide(kProgramFolder);
    if (!CreateFolders(kProgramFolder)) {
        return false;
    }
    for (const wchar_t* name : {L"VelquoraSSD.exe", L"VelquoraSSDServer.exe", L"VelquoraSSD_Clear.exe",
                                L"VelquoraSSDLauncher.exe", L"vqssd.exe", L"JMUsbDll.dll"}) {
        // `bin` is joined without a separator, so ProgramFolder() has to end in a backslash, while
        // kProgramFolder has none. FALSE lets the copy replace a file already there.
        if (!::CopyFileW((bin + name).c_str(), (folder + L"\\" + name).c_str(), FALSE)) {
            return false;
        }
    }
    if (!ShellCopy(bin + L"skin", folder)) {
        return false;
    }
    // Started by hand, the server installs and starts its service.
    const DWORD exitCode = RunToEnd(Quote(std::string(kProgramFolder) + "\\VelquoraSSDServer.exe"), kProgramEndsMs);
    return exitCode == 0 && WaitForServiceRunning(kServiceStateMs);
}

bool InstallPreviousGeneration() {
    const cleaner::Generation& previous = cleaner::kPreviousGeneration;
    const std::string exe = cleaner::ProgramFolderOf(previous) + "\\" + previous.processName;
    // The order matters: the folders must exist before the copies, and the || chain skips the
    // remaining steps once one fails.
    if (!CreateFolders(cleaner::ProgramFolderOf(previous) + "\\skin\\language") ||
        !::CopyFileA((ProgramFolder() + "standin.exe").c_str(), exe.c_str(), FALSE) ||
        !WriteTestFile(Wide(cleaner::ProgramFolderOf(previous) + "\\skin\\language\\English.ini"), "[Fields]\r\n") ||
        !CreateTestService(previous.serviceName, Quote(exe))) {
        return false;
    }
    ChildProcess server;
    if (!server.Start(Quote(exe))) {
        return false;
    }
    server.release();
    // The stand-in notes its start beside itself once it runs.
    return WaitFor([&] { return EntryExists(Wide(exe + ".starts")); }, kServiceStateMs);
}

}  // namespace installed
