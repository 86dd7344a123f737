#include "common/ProgramFolder.h"

#include "base/Win32Handles.h"

#include <aclapi.h>
#include <sddl.h>

namespace program_folder {
namespace {

// The descriptor built from kFolderSddl, freed with LocalFree.
class FolderDescriptor {
public:
    FolderDescriptor() noexcept {
        if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(kFolderSddl, SDDL_REVISION_1, &descriptor_,
                                                                    nullptr)) {
            error_ = ::GetLastError();
            descriptor_ = nullptr;
        }
    }
    ~FolderDescriptor() {
        if (descriptor_ != nullptr) {
            ::LocalFree(descriptor_);
        }
    }
    FolderDescriptor(const FolderDescriptor&) = delete;
    FolderDescriptor& operator=(const FolderDescriptor&) = delete;
    [[nodiscard]] PSECURITY_DESCRIPTOR get() const noexcept { return descriptor_; }
    [[nodiscard]] DWORD error() const noexcept { return error_; }

private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    DWORD error_ = ERROR_SUCCESS;
};

std::wstring ParentOf(const std::wstring& folder) {
    const std::size_t separator = folder.find_last_of(L'\\');
    return separator == std::wstring::npos || separator < 3 ? std::wstring() : folder.substr(0, separator);
}

FolderStatus Failed(DWORD error, const std::wstring& folder) { return FolderStatus{error, folder}; }

FolderStatus SecureOne(const std::wstring& folder, PSECURITY_DESCRIPTOR descriptor, FolderSecurityWriter& writer) {
    const DWORD created = writer.Create(folder, descriptor);
    if (created == ERROR_SUCCESS) {
        return {};
    }
    if (created != ERROR_ALREADY_EXISTS) {
        return Failed(created, folder);
    }
    const DWORD applied = writer.Apply(folder, descriptor);
    return applied == ERROR_SUCCESS ? FolderStatus{} : Failed(applied, folder);
}

}  // namespace

DWORD SystemFolderSecurityWriter::Create(const std::wstring& folder, PSECURITY_DESCRIPTOR descriptor) {
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    return ::CreateDirectoryW(folder.c_str(), &attributes) ? ERROR_SUCCESS : ::GetLastError();
}

DWORD SystemFolderSecurityWriter::Apply(const std::wstring& folder, PSECURITY_DESCRIPTOR descriptor) {
    // The listing's view first (Wine shows a Unix link only there), then the handle's own.
    const DWORD listed = ::GetFileAttributesW(folder.c_str());
    if (listed != INVALID_FILE_ATTRIBUTES && (listed & FILE_ATTRIBUTE_REPARSE_POINT)) {
        return ERROR_REPARSE_ATTRIBUTE_CONFLICT;
    }
    base::UniqueFileHandle handle(::CreateFileW(folder.c_str(), READ_CONTROL | WRITE_DAC | WRITE_OWNER |
                                                                    FILE_READ_ATTRIBUTES,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                OPEN_EXISTING,
                                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle) {
        return ::GetLastError();
    }
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!::GetFileInformationByHandleEx(handle.get(), FileAttributeTagInfo, &tag, sizeof tag)) {
        return ::GetLastError();
    }
    if (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        return ERROR_REPARSE_ATTRIBUTE_CONFLICT;  // a link planted in the folder's place
    }
    if ((tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return ERROR_DIRECTORY;
    }
    PSID owner = nullptr;
    PACL dacl = nullptr;
    BOOL defaulted = FALSE;
    BOOL present = FALSE;
    if (!::GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) ||
        !::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) || !present) {
        return ERROR_INVALID_SECURITY_DESCR;
    }
    return ::SetSecurityInfo(handle.get(), SE_FILE_OBJECT,
                             OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                 PROTECTED_DACL_SECURITY_INFORMATION,
                             owner, nullptr, dacl, nullptr);
}

FolderStatus SecureProgramFolder(const std::wstring& folder, FolderSecurityWriter& writer) {
    FolderDescriptor descriptor;
    if (descriptor.get() == nullptr) {
        return Failed(descriptor.error(), folder);
    }
    const std::wstring parent = ParentOf(folder);
    if (!parent.empty()) {
        FolderStatus status = SecureOne(parent, descriptor.get(), writer);
        if (!status.ok()) {
            return status;
        }
    }
    return SecureOne(folder, descriptor.get(), writer);
}

FolderStatus SecureProgramFolder(const std::wstring& folder) {
    SystemFolderSecurityWriter writer;
    return SecureProgramFolder(folder, writer);
}

bool IsInProgramFolder(const std::wstring& programPath) {
    const std::size_t separator = programPath.find_last_of(L'\\');
    if (separator == std::wstring::npos) {
        return false;
    }
    const std::wstring folder = programPath.substr(0, separator);
    return ::CompareStringOrdinal(folder.c_str(), static_cast<int>(folder.size()), kProgramFolder, -1, TRUE) ==
           CSTR_EQUAL;
}

}  // namespace program_folder
