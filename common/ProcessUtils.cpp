#include "common/ProcessUtils.h"

#include "base/SystemLibrary.h"
#include "base/Win32Handles.h"
#include "common/LaunchEnvironment.h"
#include "common/SystemProgramData.h"

#include <tlhelp32.h>
#include <userenv.h>
#include <wtsapi32.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// userenv and wtsapi32 are not KnownDLLs: they are bound from System32 at run time, so that a
// library planted beside the program is never loaded into the service or the elevated client.
struct UserEnvironmentCalls {
    // Has to stay the first member: members are initialized in declaration order, and each entry
    // below is constructed from the library.
    base::SystemLibrary library{L"userenv.dll"};
    base::SystemEntry<decltype(&::CreateEnvironmentBlock)> CreateEnvironmentBlock{library, "CreateEnvironmentBlock"};
    base::SystemEntry<decltype(&::DestroyEnvironmentBlock)> DestroyEnvironmentBlock{library, "DestroyEnvironmentBlock"};
    base::SystemEntry<decltype(&::GetUserProfileDirectoryW)> GetUserProfileDirectoryW{library,
                                                                                       "GetUserProfileDirectoryW"};
    base::SystemEntry<decltype(&::GetAllUsersProfileDirectoryW)> GetAllUsersProfileDirectoryW{
        library, "GetAllUsersProfileDirectoryW"};
};
struct TerminalServicesCalls {
    base::SystemLibrary library{L"wtsapi32.dll"};
    base::SystemEntry<decltype(&::WTSQueryUserToken)> WTSQueryUserToken{library, "WTSQueryUserToken"};
};

const UserEnvironmentCalls& UserEnvironment() {
    // A function-local static is initialized once, even when several threads arrive together, and
    // not before the first call. A program that only looks up processes therefore never constructs
    // the binding.
    static const UserEnvironmentCalls calls;
    return calls;
}
const TerminalServicesCalls& TerminalServices() {
    static const TerminalServicesCalls calls;
    return calls;
}

// The two character widths differ only in which Win32 functions they call.
template <typename Char>
struct Api;

template <>
struct Api<char> {
    using ProcessEntry = PROCESSENTRY32;
    using StartupInfo = STARTUPINFOA;
    static BOOL First(HANDLE snapshot, ProcessEntry* entry) { return ::Process32First(snapshot, entry); }
    static BOOL Next(HANDLE snapshot, ProcessEntry* entry) { return ::Process32Next(snapshot, entry); }
    static bool Equal(const char* left, const char* right) { return std::strcmp(left, right) == 0; }
    static constexpr const char* kDesktop = "winsta0\\default";
    static BOOL CreateProcessAs(HANDLE token, char* commandLine, void* environment, const char* currentFolder,
                                StartupInfo* startup, PROCESS_INFORMATION* process) {
        // CREATE_UNICODE_ENVIRONMENT is needed in this ANSI form too: the block is wide text in
        // either case, whether CreateEnvironmentBlock or ConsoleUserEnvironment made it. Without
        // the flag it would be read as ANSI text.
        return ::CreateProcessAsUserA(token, nullptr, commandLine, nullptr, nullptr, FALSE,
                                      CREATE_NEW_CONSOLE | NORMAL_PRIORITY_CLASS | CREATE_UNICODE_ENVIRONMENT,
                                      environment, currentFolder, startup, process);
    }
    static std::string SystemFolder() {
        char folder[MAX_PATH] = {};
        const UINT length = ::GetSystemDirectoryA(folder, MAX_PATH);
        // On success the length excludes the terminating NUL; when the buffer is too small the
        // call returns the size it needs instead. A result of MAX_PATH or more therefore means the
        // buffer holds no usable path, and 0 means the call failed.
        return length > 0 && length < MAX_PATH ? std::string(folder, length) : std::string();
    }
};

template <>
struct Api<wchar_t> {
    using ProcessEntry = PROCESSENTRY32W;
    using StartupInfo = STARTUPINFOW;
    static BOOL First(HANDLE snapshot, ProcessEntry* entry) { return ::Process32FirstW(snapshot, entry); }
    static BOOL Next(HANDLE snapshot, ProcessEntry* entry) { return ::Process32NextW(snapshot, entry); }
    static bool Equal(const wchar_t* left, const wchar_t* right) { return std::wcscmp(left, right) == 0; }
    static constexpr const wchar_t* kDesktop = L"winsta0\\default";
    static BOOL CreateProcessAs(HANDLE token, wchar_t* commandLine, void* environment, const wchar_t* currentFolder,
                                StartupInfo* startup, PROCESS_INFORMATION* process) {
        return ::CreateProcessAsUserW(token, nullptr, commandLine, nullptr, nullptr, FALSE,
                                      CREATE_NEW_CONSOLE | NORMAL_PRIORITY_CLASS | CREATE_UNICODE_ENVIRONMENT,
                                      environment, currentFolder, startup, process);
    }
    static std::wstring SystemFolder() {
        wchar_t folder[MAX_PATH] = {};
        const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
        return length > 0 && length < MAX_PATH ? std::wstring(folder, length) : std::wstring();
    }
};

template <typename Char>
std::vector<DWORD> FindProcessIdsImpl(const Char* exeName, bool firstOnly) {
    std::vector<DWORD> found;
    base::UniqueFileHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) {
        return found;
    }
    typename Api<Char>::ProcessEntry entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Api<Char>::First(snapshot.get(), &entry); more; more = Api<Char>::Next(snapshot.get(), &entry)) {
        if (Api<Char>::Equal(entry.szExeFile, exeName)) {
            found.push_back(entry.th32ProcessID);
            if (firstOnly) {
                break;
            }
        }
    }
    return found;
}

// Owns a block made by CreateEnvironmentBlock and gives it back through DestroyEnvironmentBlock.
// Copying is disabled because two owners would destroy the same block twice.
class EnvironmentBlock {
public:
    [[nodiscard]] bool Create(HANDLE token) {
        // The FALSE argument keeps the calling process's own variables out of the block. A call
        // that yields no value counts as a failure through value_or, like one that answers FALSE.
        return UserEnvironment().CreateEnvironmentBlock(&block_, token, FALSE).value_or(FALSE) != FALSE;
    }
    ~EnvironmentBlock() {
        if (block_ != nullptr) {
            base::LastErrorPreserver keepError;
            (void)UserEnvironment().DestroyEnvironmentBlock(block_);
        }
    }
    EnvironmentBlock() = default;
    EnvironmentBlock(const EnvironmentBlock&) = delete;
    EnvironmentBlock& operator=(const EnvironmentBlock&) = delete;
    [[nodiscard]] void* get() const noexcept { return block_; }

private:
    void* block_ = nullptr;
};

// A folder a userenv call writes into a buffer of the given size.
template <typename Call>
std::wstring ProfileFolder(Call call) {
    wchar_t folder[MAX_PATH] = {};
    // The size goes in as the buffer's capacity in characters, and the call may overwrite it, so
    // each call gets a fresh variable. Failure gives an empty string.
    DWORD size = MAX_PATH;
    return call(folder, &size).value_or(FALSE) != FALSE ? std::wstring(folder) : std::wstring();
}

// The block for a program started for the console user: the system's folders and the token's
// profile, nothing of the user's own variables (common/LaunchEnvironment.h). Empty on failure.
std::wstring ConsoleUserEnvironment(HANDLE token) {
    wchar_t windowsFolder[MAX_PATH] = {};
    wchar_t systemFolder[MAX_PATH] = {};
    const UINT windowsLength = ::GetSystemWindowsDirectoryW(windowsFolder, MAX_PATH);
    const UINT systemLength = ::GetSystemDirectoryW(systemFolder, MAX_PATH);
    if (windowsLength == 0 || windowsLength >= MAX_PATH || systemLength == 0 || systemLength >= MAX_PATH) {
        return {};
    }
    ProfileFolders profile;
    // There is no substitute for this folder, unlike allUsers below: if the call fails the string
    // stays empty, ConsoleUserEnvironmentBlock refuses it, and the launch ends there.
    profile.profile = ProfileFolder(
        [token](wchar_t* folder, DWORD* size) { return UserEnvironment().GetUserProfileDirectoryW(token, folder, size); });
    profile.allUsers = ProfileFolder(
        [](wchar_t* folder, DWORD* size) { return UserEnvironment().GetAllUsersProfileDirectoryW(folder, size); });
    if (profile.allUsers.empty()) {
        // Where userenv does not say (Wine's does not), the machine's known folder of the same name.
        profile.allUsers = program_folder::ProgramDataFolder();
    }
    std::vector<std::wstring> session;
    for (const wchar_t* name : kSessionVariables) {
        wchar_t value[1024] = {};
        const DWORD length = ::GetEnvironmentVariableW(name, value, 1024);
        // The length is 0 for a variable that is unset or empty, and the required size when the
        // value does not fit. The longest value passed on is thus 1023 characters; a longer one is
        // left out, not cut short.
        if (length > 0 && length < 1024) {
            session.push_back(std::wstring(name) + L"=" + std::wstring(value, length));
        }
    }
    return ConsoleUserEnvironmentBlock(windowsFolder, systemFolder, profile, session);
}

// A primary token for the program: the caller's own, or the console user's.
base::UniqueHandle DuplicateCallerToken() {
    base::UniqueHandle ownToken;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ALL_ACCESS, ownToken.put())) {
        return {};
    }
    base::UniqueHandle duplicate;
    // The duplicate is requested as a primary token, the kind CreateProcessAsUser needs for a new
    // process. The opened token is closed on return; only the duplicate goes to the caller.
    if (!::DuplicateTokenEx(ownToken.get(), MAXIMUM_ALLOWED, nullptr, SecurityIdentification, TokenPrimary,
                            duplicate.put())) {
        return {};
    }
    return duplicate;
}

// The service must not hand its own rights to whoever sits at the console: the program runs as
// the console user, elevated only when that user is an administrator.
base::UniqueHandle QueryConsoleUserToken(DWORD& session) {
    // The session is written even when no token follows, so callers have to test the token and not
    // the number. The value 0xFFFFFFFF means that no session is attached to the console at
    // present.
    session = ::WTSGetActiveConsoleSessionId();
    if (session == 0xFFFFFFFF) {
        return {};
    }
    base::UniqueHandle userToken;
    // This fails when nobody is logged on in the session, for instance at the sign-in screen, and
    // also when the caller lacks the privilege the call demands, which a LocalSystem service has.
    if (!TerminalServices().WTSQueryUserToken(session, userToken.put()).value_or(FALSE)) {
        return {};
    }
    return userToken;
}

// Picks the token in three steps: the console user's token, its elevated counterpart if wanted and
// present, then a primary duplicate tied to the console session. An empty handle means that one of
// the required steps failed; a missing linked token is not a failure.
base::UniqueHandle DuplicateConsoleUserToken(bool elevatedWhenAvailable = true) {
    DWORD session = 0;
    base::UniqueHandle sourceToken = QueryConsoleUserToken(session);
    if (!sourceToken) {
        return {};
    }
    TOKEN_LINKED_TOKEN linked{};
    DWORD returned = 0;
    if (elevatedWhenAvailable &&
        ::GetTokenInformation(sourceToken.get(), TokenLinkedToken, &linked, sizeof linked, &returned) &&
        linked.LinkedToken != nullptr) {
        // The query returned an open handle that has to be closed, so it gets an owner before
        // anything else is decided. If the swap below does not happen, it is closed at the end of
        // this block.
        base::UniqueHandle elevated(linked.LinkedToken);
        TOKEN_ELEVATION_TYPE elevationType{};
        // The link works in both directions: a limited token points to the full one and a full one
        // to the limited one. Swapping without this test would turn an already elevated token into
        // the filtered one.
        if (::GetTokenInformation(sourceToken.get(), TokenElevationType, &elevationType, sizeof elevationType,
                                  &returned) &&
            elevationType == TokenElevationTypeLimited) {
            sourceToken = std::move(elevated);
        }
    }
    base::UniqueHandle duplicate;
    if (!::DuplicateTokenEx(sourceToken.get(), MAXIMUM_ALLOWED, nullptr, SecurityIdentification, TokenPrimary,
                            duplicate.put())) {
        return {};
    }
    if (!::SetTokenInformation(duplicate.get(), TokenSessionId, &session, sizeof session)) {
        // Already in that session when it cannot be moved; the user's token carries it.
        DWORD tokenSession = 0;
        // If the session cannot be set, the token is still usable when it already carries the
        // right one: with the console in session 2, a token of session 2 goes on and one of
        // session 1 is given up.
        if (!::GetTokenInformation(duplicate.get(), TokenSessionId, &tokenSession, sizeof tokenSession, &returned) ||
            tokenSession != session) {
            return {};
        }
    }
    return duplicate;
}

template <typename Char>
bool LaunchAsUserImpl(Char* commandLine, bool consoleSession, bool elevatedWhenAvailable = true) {
    base::UniqueHandle token =
        consoleSession ? DuplicateConsoleUserToken(elevatedWhenAvailable) : DuplicateCallerToken();
    if (!token) {
        return false;
    }
    typename Api<Char>::StartupInfo startup{};
    startup.cb = sizeof startup;
    startup.lpDesktop = const_cast<Char*>(Api<Char>::kDesktop);
    PROCESS_INFORMATION process{};
    // The caller's own token keeps its profile's block and the caller's folder; a program started
    // for the console user gets a block and a current folder of the system's making.
    EnvironmentBlock environment;
    // These two strings own the memory that block and folder point into below, so they have to
    // live until the process has been created.
    std::wstring consoleUserEnvironment;
    std::basic_string<Char> currentFolder;
    if (consoleSession) {
        consoleUserEnvironment = ConsoleUserEnvironment(token.get());
        currentFolder = Api<Char>::SystemFolder();
        // An empty environment or folder must stop the launch here: passing null instead would
        // make the new process inherit the environment and current folder of the calling service.
        if (consoleUserEnvironment.empty() || currentFolder.empty()) {
            return false;
        }
    } else if (!environment.Create(token.get())) {
        return false;
    }
    void* block = consoleSession ? static_cast<void*>(consoleUserEnvironment.data()) : environment.get();
    const Char* folder = consoleSession ? currentFolder.c_str() : nullptr;
    const bool created =
        Api<Char>::CreateProcessAs(token.get(), commandLine, block, folder, &startup, &process) != FALSE;
    // Only the outcome of a creation attempt is written; a launch that could not get that far
    // (no console user, no environment) writes nothing.
    if (consoleSession) {
        ::OutputDebugStringA(created ? "CreateProcessAsUser OK!\r\n" : "CreateProcessAsUser FAILD!\r\n");
    }
    if (created) {
        // The handles are valid only after a successful creation. Closing them does not end the
        // program; it only gives up this process's references to it.
        base::UniqueHandle processHandle(process.hProcess);
        base::UniqueHandle threadHandle(process.hThread);
    }
    return created;
}

}  // namespace

bool IsProcessRunning(const char* exeName) { return !FindProcessIdsImpl(exeName, true).empty(); }
bool IsProcessRunning(const wchar_t* exeName) { return !FindProcessIdsImpl(exeName, true).empty(); }
std::vector<DWORD> FindProcessIds(const char* exeName) { return FindProcessIdsImpl(exeName, false); }
std::vector<DWORD> FindProcessIds(const wchar_t* exeName) { return FindProcessIdsImpl(exeName, false); }
bool LaunchAsUser(char* commandLine, bool consoleSession) { return LaunchAsUserImpl(commandLine, consoleSession); }
bool LaunchAsUser(wchar_t* commandLine, bool consoleSession) { return LaunchAsUserImpl(commandLine, consoleSession); }

// The third argument skips the linked token lookup, so an administrator's filtered token is used
// as it is; session, environment and folder are chosen as for any console launch.
bool LaunchAsConsoleUserUnelevated(char* commandLine) { return LaunchAsUserImpl(commandLine, true, false); }

ConsoleUserFacts ReadConsoleUserFacts() {
    ConsoleUserFacts facts;
    DWORD session = 0;
    base::UniqueHandle token = QueryConsoleUserToken(session);
    if (!token) {
        return facts;
    }
    facts.tokenObtained = true;
    DWORD returned = 0;
    TOKEN_ELEVATION elevation{};
    // A failed query reads as not elevated, so false does not prove that the token was examined;
    // tokenObtained only says that there was a token to ask.
    facts.elevated = ::GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &returned) &&
                     elevation.TokenIsElevated != 0;
    TOKEN_ELEVATION_TYPE type{};
    TOKEN_LINKED_TOKEN linked{};
    if (::GetTokenInformation(token.get(), TokenElevationType, &type, sizeof type, &returned) &&
        type == TokenElevationTypeLimited &&
        ::GetTokenInformation(token.get(), TokenLinkedToken, &linked, sizeof linked, &returned) &&
        linked.LinkedToken != nullptr) {
        // Only the existence of the linked token matters here; the owner is there to close the
        // handle the query opened.
        base::UniqueHandle elevated(linked.LinkedToken);
        facts.limitedWithLinkedToken = true;
    }
    return facts;
}
