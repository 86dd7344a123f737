/*
 * Lets one holder at a time act on a drive, through a named mutex derived from the drive's
 * identity key. Take creates or opens the mutex, checks the owner and rights of one that already
 * existed, and only then waits for it. The gate's state tells the outcome, and only a Held gate
 * returned by Take carries the mutex. Windows ties a mutex to the thread that took it, so a held
 * gate must be released or destroyed on that same thread.
 */
#include "client/operations/DriveGate.h"

#include "base/HexText.h"
#include "base/SecurityDescriptor.h"

#include <aclapi.h>

namespace {

// An ACE of SDDL, "(type;flags;rights;object;inherited object;sid)": its type and its SID.
bool AceGrantsOnlySuite(std::wstring_view ace) {
    // Positions of the five semicolons. In "A;;GA;;;SY" they are 1, 2, 5, 6 and 7, so the type is
    // "A" and the SID starts at 8.
    std::size_t fields[5] = {};
    std::size_t found = 0;
    for (std::size_t i = 0; i < ace.size() && found < 5; ++i) {
        if (ace[i] == L';') {
            fields[found++] = i;
        }
    }
    if (found < 5) {
        return false;
    }
    const std::wstring_view type = ace.substr(0, fields[0]);
    const std::wstring_view sid = ace.substr(fields[4] + 1);
    if (type == L"D") {
        return true;  // a denial takes nothing from the suite's own rights
    }
    // Any other ACE type is refused, and so is an allowing ACE for anyone but SYSTEM or
    // Administrators.
    return type == L"A" && (sid == L"SY" || sid == L"BA");
}

}  // namespace

base::UniqueHandle SystemGateObjects::Create(const std::wstring& name, SECURITY_ATTRIBUTES& attributes, bool& existed,
                                             DWORD& error) {
    // FALSE leaves a new mutex unowned, so new and existing ones are both taken by the same wait
    // in Take.
    base::UniqueHandle mutex(::CreateMutexW(&attributes, FALSE, name.c_str()));
    // Must be read right after the creation: the call also succeeds when the name exists, and only
    // this code tells. Windows then ignores the owner and rights passed in, which is why Take
    // inspects an existing mutex.
    error = ::GetLastError();
    existed = mutex.valid() && error == ERROR_ALREADY_EXISTS;
    return mutex;
}

// An empty result stands for failure; IsSuiteGate refuses it because it names no owner.
std::wstring SystemGateObjects::OwnerAndRights(HANDLE object) {
    PSECURITY_DESCRIPTOR read = nullptr;
    const SECURITY_INFORMATION what = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    if (::GetSecurityInfo(object, SE_KERNEL_OBJECT, what, nullptr, nullptr, nullptr, nullptr, &read) != ERROR_SUCCESS) {
        return {};
    }
    base::UniqueSecurityDescriptor descriptor(read);
    wchar_t* text = nullptr;
    if (!::ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor.get(), SDDL_REVISION_1, what, &text, nullptr)) {
        return {};
    }
    base::UniqueSecurityDescriptor textOwner(text);  // LocalFree releases the text as well
    return text;
}

// Hexadecimal keeps the key's own bytes out of the name, where a backslash would be invalid after
// the "Global\" prefix, and gives different keys different names.
std::wstring DriveGateName(std::string_view identityKey) {
    std::wstring name = L"Global\\VelquoraSSD.Drive.";
    base::AppendHex(name, identityKey);
    return name;
}

// Accepts a gate owned by Administrators or SYSTEM whose allowing entries name only those two.
// "O:BAD:(A;;GA;;;SY)(A;;GA;;;BA)" passes; adding "(A;;GR;;;WD)" makes it fail, since that entry
// lets everyone in.
bool IsSuiteGate(const std::wstring& ownerAndRights) {
    const std::wstring_view text = ownerAndRights;
    // rfind from position 0 matches only at the start of the text.
    if (text.rfind(L"O:BA", 0) != 0 && text.rfind(L"O:SY", 0) != 0) {
        return false;
    }
    const std::size_t dacl = text.find(L"D:");
    if (dacl == std::wstring_view::npos) {
        return false;  // no DACL: everyone may reach it
    }
    std::size_t at = text.find(L'(', dacl);
    if (at == std::wstring_view::npos) {
        return false;  // "D:NO_ACCESS_CONTROL" or an empty list read back oddly
    }
    while (at != std::wstring_view::npos) {
        const std::size_t end = text.find(L')', at);
        if (end == std::wstring_view::npos || !AceGrantsOnlySuite(text.substr(at + 1, end - at - 1))) {
            return false;
        }
        at = text.find(L'(', end);
    }
    return true;
}

DriveGate DriveGate::Take(std::string_view identityKey, DWORD waitMs) {
    SystemGateObjects objects;
    return Take(identityKey, objects, waitMs);
}

// Each early return leaves the gate without the mutex, and the local handle closes itself.
DriveGate DriveGate::Take(std::string_view identityKey, GateObjects& objects, DWORD waitMs) {
    DriveGate gate;
    if (identityKey.empty()) {
        gate.error_ = ERROR_INVALID_NAME;
        return gate;
    }
    base::UniqueSecurityDescriptor descriptor;
    if (const DWORD error = base::DescriptorFromSddl(kDriveGateSddl, descriptor); error != ERROR_SUCCESS) {
        gate.error_ = error;
        return gate;
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
    bool existed = false;
    DWORD error = ERROR_SUCCESS;
    base::UniqueHandle mutex = objects.Create(DriveGateName(identityKey), attributes, existed, error);
    if (!mutex.valid()) {
        // A name another program made with rights that shut the suite out opens for nobody here.
        gate.state_ = error == ERROR_ACCESS_DENIED ? State::Untrusted : State::Failed;
        gate.error_ = error;
        return gate;
    }
    // A mutex created by this call has the suite's descriptor and needs no check. An existing one
    // is checked before the wait, so a stranger's mutex is never waited on or held.
    if (existed && !IsSuiteGate(objects.OwnerAndRights(mutex.get()))) {
        gate.state_ = State::Untrusted;
        gate.error_ = ERROR_ACCESS_DENIED;
        return gate;
    }
    switch (::WaitForSingleObject(mutex.get(), waitMs)) {
        case WAIT_OBJECT_0:
        case WAIT_ABANDONED:  // its holder ended while acting: the drive is read again anyway
            gate.mutex_ = std::move(mutex);
            gate.state_ = State::Held;
            return gate;
        case WAIT_TIMEOUT:
            gate.state_ = State::InUse;
            gate.error_ = ERROR_BUSY;
            return gate;
        default:
            gate.error_ = ::GetLastError();
            return gate;
    }
}

// Releases this gate's own mutex first; replacing the handle without that would leave the old
// mutex owned by the thread. The source is marked Failed so that it no longer reports a hold.
DriveGate& DriveGate::operator=(DriveGate&& other) noexcept {
    if (this != &other) {
        Release();
        mutex_ = std::move(other.mutex_);
        state_ = other.state_;
        error_ = other.error_;
        other.state_ = State::Failed;
    }
    return *this;
}

DriveGate::~DriveGate() { Release(); }

// Only a Held gate owns the mutex, and closing the handle alone would not give it up. A second
// call does nothing more, because the first leaves the state Failed and the handle empty. The
// stored error is kept.
void DriveGate::Release() noexcept {
    if (state_ == State::Held && mutex_.valid()) {
        const base::LastErrorPreserver preserved;
        (void)::ReleaseMutex(mutex_.get());
    }
    mutex_.reset();
    state_ = State::Failed;
}
