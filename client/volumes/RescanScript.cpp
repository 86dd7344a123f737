/*
 * Puts the rescan commands into a newly made folder with restricted access and deletes both when
 * the object ends. Write tries random folder names until one is free, then creates, fills and
 * closes the script. folder_ and path_ are each set only once their item exists, so the destructor
 * removes just what this object made, also after a failed Write. The object has to outlive every
 * use of the path.
 */
#include "client/volumes/RescanScript.h"

#include "base/SecurityDescriptor.h"
#include "base/Win32Handles.h"

#include <rpc.h>

namespace {

DWORD LastErrorOrFailure() {
    const DWORD error = ::GetLastError();
    return error != ERROR_SUCCESS ? error : ERROR_GEN_FAILURE;
}

// 128 random bits as 32 hexadecimal digits: a name that another user cannot make in advance.
[[nodiscard]] DWORD RandomName(std::wstring& name) {
    UUID id{};
    const RPC_STATUS status = ::UuidCreate(&id);
    // An identifier unique only on this computer is enough for a local folder name.
    if (status != RPC_S_OK && status != RPC_S_UUID_LOCAL_ONLY) {
        return static_cast<DWORD>(status);
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(&id);
    constexpr wchar_t kDigits[] = L"0123456789abcdef";
    name.clear();
    for (std::size_t i = 0; i < sizeof id; ++i) {
        // High half first: the byte 0x3A becomes "3a".
        name += kDigits[bytes[i] >> 4];
        name += kDigits[bytes[i] & 0x0F];
    }
    return ERROR_SUCCESS;
}

}  // namespace

RescanScript::~RescanScript() {
    base::LastErrorPreserver keepError;
    // The script goes first, because RemoveDirectoryW removes only an empty folder.
    if (!path_.empty()) {
        (void)::DeleteFileW(path_.c_str());  // a tool that could not be ended may still hold it
    }
    if (!folder_.empty()) {
        (void)::RemoveDirectoryW(folder_.c_str());  // left, protected, when the script stayed
    }
}

DWORD RescanScript::Write(const std::wstring& parent) {
    base::UniqueSecurityDescriptor descriptor;
    if (const DWORD built = base::DescriptorFromSddl(kRescanFolderSddl, descriptor); built != ERROR_SUCCESS) {
        return built;
    }
    DWORD error = ERROR_ALREADY_EXISTS;
    for (int attempt = 0; attempt < kRescanFolderAttempts && folder_.empty(); ++attempt) {
        std::wstring name;
        if (const DWORD named = RandomName(name); named != ERROR_SUCCESS) {
            return named;
        }
        const std::wstring folder = parent + L"\\" + kRescanFolderPrefix + name;
        SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
        if (makeFolder_(folder.c_str(), &attributes)) {
            folder_ = folder;
            break;
        }
        error = LastErrorOrFailure();
        // Only a taken name is worth another try; a different error would meet the next name too.
        if (error != ERROR_ALREADY_EXISTS) {
            return error;
        }
    }
    if (folder_.empty()) {
        return error;
    }

    const std::wstring path = folder_ + L"\\" + kRescanScriptName;
    base::UniqueFileHandle script(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!script) {
        return LastErrorOrFailure();
    }
    // Set before the write, so that a script left half written is deleted as well.
    path_ = path;
    // Without the terminating null: 9 - 1 = 8 bytes.
    constexpr DWORD kLength = sizeof kRescanCommands - 1;
    DWORD written = 0;
    if (!::WriteFile(script.get(), kRescanCommands, kLength, &written, nullptr)) {
        return LastErrorOrFailure();
    }
    if (written != kLength) {
        return ERROR_WRITE_FAULT;
    }
    // Closed by hand so that a failing close is reported; while open, the handle's share mode of 0
    // would keep the tool out.
    if (!::CloseHandle(script.release())) {
        return LastErrorOrFailure();
    }
    return ERROR_SUCCESS;
}
