/*
 * Decides whether the process and its session belong to the same Windows account. The process's
 * side comes from its token, whose SID is looked up as a name and domain; the session's side comes
 * from two terminal services queries. The answer is true only when all of these could be read and
 * both pairs match, so any failure on the way counts as a different account.
 */
#include "client/trust/SessionAccount.h"

#include "base/SystemLibrary.h"
#include "base/Win32Handles.h"

#include <windows.h>
#include <wtsapi32.h>

#include <string>
#include <vector>

namespace trust {

namespace {

// wtsapi32 is not a KnownDLL: bound from System32 at run time.
struct SessionCalls {
    base::SystemLibrary library{L"wtsapi32.dll"};
    base::SystemEntry<decltype(&::WTSQuerySessionInformationW)> WTSQuerySessionInformationW{
        library, "WTSQuerySessionInformationW"};
    base::SystemEntry<decltype(&::WTSFreeMemory)> WTSFreeMemory{library, "WTSFreeMemory"};
};

const SessionCalls& Calls() {
    static const SessionCalls calls;
    return calls;
}

bool SessionText(WTS_INFO_CLASS what, std::wstring& text) {
    LPWSTR buffer = nullptr;
    DWORD bytes = 0;
    const auto done = Calls().WTSQuerySessionInformationW(WTS_CURRENT_SERVER_HANDLE, WTS_CURRENT_SESSION, what,
                                                          &buffer, &bytes);
    if (!done.has_value() || *done == FALSE || buffer == nullptr) {
        return false;
    }
    // Copies the text up to its terminating zero, so the system's buffer can be freed straight
    // after.
    text = buffer;
    (void)Calls().WTSFreeMemory(buffer);
    return true;
}

bool ProcessAccount(std::wstring& name, std::wstring& domain) {
    HANDLE opened = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &opened)) {
        return false;
    }
    base::UniqueHandle token(opened);
    DWORD size = 0;
    (void)::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    // The call above passes no buffer and is expected to fail; its only use is the size it
    // reports.
    if (size == 0) {
        return false;
    }
    std::vector<BYTE> buffer(size);
    if (!::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) {
        return false;
    }
    // The SID pointer in this structure points into the same buffer, which therefore has to
    // outlive the account lookup.
    const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
    wchar_t nameBuffer[256] = {};
    wchar_t domainBuffer[256] = {};
    DWORD nameLength = 256;
    DWORD domainLength = 256;
    SID_NAME_USE use{};
    if (!::LookupAccountSidW(nullptr, user->User.Sid, nameBuffer, &nameLength, domainBuffer, &domainLength, &use)) {
        return false;
    }
    name = nameBuffer;
    domain = domainBuffer;
    return true;
}

bool SameName(const std::wstring& a, const std::wstring& b) {
    // TRUE ignores letter case; the ordinal comparison does not depend on the user's locale.
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

}  // namespace

bool RunsAsSessionUser() {
    std::wstring processName;
    std::wstring processDomain;
    std::wstring sessionName;
    std::wstring sessionDomain;
    // The empty test comes last because the name is filled by the query before it. A session with
    // nobody logged on has no user name to compare.
    if (!ProcessAccount(processName, processDomain) || !SessionText(WTSUserName, sessionName) ||
        !SessionText(WTSDomainName, sessionDomain) || sessionName.empty()) {
        return false;
    }
    // The name alone is not enough: PC1\Admin and CORP\Admin are different accounts.
    return SameName(processName, sessionName) && SameName(processDomain, sessionDomain);
}

}  // namespace trust
