/*
 * Opens the server executable, reads it through that one handle and returns the handle only when
 * the catalog accepts the content. The caller must keep the result alive until the new process
 * exists, because destroying it ends the hold on the file.
 */
#include "client/guard/VerifiedServerFile.h"

#include "base/FileDigest.h"
#include "client/guard/SetupCatalog.h"

#include <cstdint>
#include <vector>

VerifiedServerFile OpenVerifiedServerFile(const std::wstring& path) {
    VerifiedServerFile result;
    const SetupFileRule* rule = BuiltSetupCatalog().Find(kServerFileName);
    if (rule == nullptr) {
        return result;
    }
    // Read sharing only: nobody writes, renames or deletes the file while it is held.
    result.file.reset(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!result.file) {
        return result;
    }
    std::vector<std::uint8_t> bytes;
    constexpr std::size_t kMaxServerBytes = 64u * 1024 * 1024;
    // A file that cannot be read whole within the limit is treated like one with wrong content.
    // Closing the handle here keeps a refused file from staying locked.
    if (ReadWholeFile(result.file.get(), kMaxServerBytes, bytes) != ERROR_SUCCESS ||
        !SetupCatalog::Accepts(*rule, bytes)) {
        result.file.reset();
        return result;
    }
    result.matches = true;
    return result;
}
