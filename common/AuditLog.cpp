#include "common/AuditLog.h"

#include "base/Win32Handles.h"

#include <sddl.h>

#include <vector>

namespace audit {

namespace {

// Identity keys are at most this long; a longer text is no key of ours.
constexpr std::size_t kShownKeyBytes = 64;

struct EventSourceTraits {
    using Type = HANDLE;
    static Type Invalid() noexcept { return nullptr; }
    static bool IsInvalid(Type value) noexcept { return value == nullptr; }
    static void Close(Type value) noexcept { (void)::DeregisterEventSource(value); }
};
using UniqueEventSource = base::UniqueResource<EventSourceTraits>;

// The TOKEN_USER of this process, in a buffer of its own; empty when it cannot be read.
std::vector<BYTE> ProcessTokenUser() {
    base::UniqueHandle token;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put())) {
        return {};
    }
    DWORD size = 0;
    (void)::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);  // asks for the size
    if (size == 0) {
        return {};
    }
    std::vector<BYTE> buffer(size);
    if (!::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) {
        return {};
    }
    return buffer;
}

PSID SidOf(std::vector<BYTE>& tokenUser) {
    return tokenUser.empty() ? nullptr : reinterpret_cast<TOKEN_USER*>(tokenUser.data())->User.Sid;
}

std::wstring AccountNameOf(PSID sid) {
    if (sid == nullptr) {
        return L"?";
    }
    wchar_t name[256] = {};
    wchar_t domain[256] = {};
    DWORD nameChars = ARRAYSIZE(name);
    DWORD domainChars = ARRAYSIZE(domain);
    SID_NAME_USE use{};
    if (::LookupAccountSidW(nullptr, sid, name, &nameChars, domain, &domainChars, &use)) {
        return domain[0] != L'\0' ? std::wstring(domain) + L"\\" + name : std::wstring(name);
    }
    wchar_t* text = nullptr;
    if (!::ConvertSidToStringSidW(sid, &text)) {
        return L"?";
    }
    std::wstring shown(text);
    (void)::LocalFree(text);  // nothing to do if it fails
    return shown;
}

std::wstring ProgramName() {
    wchar_t path[MAX_PATH + 1] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return L"?";
    }
    const std::wstring whole(path, length);
    const std::size_t slash = whole.find_last_of(L"\\/");
    return slash == std::wstring::npos ? whole : whole.substr(slash + 1);
}

}  // namespace

void SystemEventLog::Write(EventId id, std::wstring_view subject, std::wstring_view detail) const {
    const EventDefinition* event = FindEvent(id);
    if (event == nullptr) {
        return;
    }
    std::vector<BYTE> tokenUser = ProcessTokenUser();
    const PSID sid = SidOf(tokenUser);
    const std::wstring strings[] = {std::wstring(subject), AccountNameOf(sid), ProgramName(), std::wstring(detail)};
    const wchar_t* pointers[] = {strings[0].c_str(), strings[1].c_str(), strings[2].c_str(), strings[3].c_str()};
    UniqueEventSource source(::RegisterEventSourceW(nullptr, kEventSource));
    if (!source) {
        return;  // no log to write to: the action stands as it is
    }
    // A refused report is not the action's business either.
    (void)::ReportEventW(source.get(), event->type, 0, static_cast<DWORD>(id), sid, ARRAYSIZE(pointers), 0,
                         pointers, nullptr);
}

const EventLog& ProcessEventLog() {
    static const SystemEventLog log;
    return log;
}

std::wstring DriveKeyText(std::string_view identityKey) {
    static constexpr wchar_t kHex[] = L"0123456789ABCDEF";
    std::wstring shown;
    const std::string_view kept = identityKey.substr(0, kShownKeyBytes);
    for (const char c : kept) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                           byte == '-' || byte == '_' || byte == '.';
        if (plain) {
            shown.push_back(static_cast<wchar_t>(byte));
        } else {
            shown += L"\\x";
            shown.push_back(kHex[byte >> 4]);
            shown.push_back(kHex[byte & 0x0F]);
        }
    }
    if (kept.size() < identityKey.size()) {
        shown += L"...";
    }
    return shown;
}

std::wstring ProcessAccountName() {
    std::vector<BYTE> tokenUser = ProcessTokenUser();
    return AccountNameOf(SidOf(tokenUser));
}

}  // namespace audit
