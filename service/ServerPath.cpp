/*
 * Builds the one accepted server path, tests other paths against it, and reads the two worth
 * testing: the running program's own and the one a service is registered with. Both tests end in
 * the same whole-string comparison, and a path that could not be read comes back empty, which they
 * refuse.
 */
#include "service/ServerPath.h"

#include "common/ProgramFolder.h"

#include <vector>

namespace server_path {
namespace {

// The lengths are passed explicitly because a view need not end in a null character.
bool SameIgnoringCase(std::wstring_view left, std::wstring_view right) {
    return left.size() == right.size() &&
           ::CompareStringOrdinal(left.data(), static_cast<int>(left.size()), right.data(),
                                  static_cast<int>(right.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

std::wstring ProgramFolderServer() {
    std::wstring path = program_folder::ProgramFolder();
    if (path.empty()) {
        return {};
    }
    path.push_back(L'\\');
    path.append(kServerFileName);
    return path;
}

bool IsProgramFolderServer(std::wstring_view programPath) {
    // Without the empty test, an unreadable path could equal the empty result of a missing program
    // folder.
    return !programPath.empty() && SameIgnoringCase(programPath, ProgramFolderServer());
}

bool IsProgramFolderServerCommand(std::wstring_view binaryPath) {
    // A lone quote is both front and back, so the length test demands two separate ones.
    if (binaryPath.size() < 2 || binaryPath.front() != L'"' || binaryPath.back() != L'"') {
        return false;
    }
    // A quote inside would end the program's path early and leave the rest as arguments.
    const std::wstring_view inner = binaryPath.substr(1, binaryPath.size() - 2);
    return inner.find(L'"') == std::wstring_view::npos && IsProgramFolderServer(inner);
}

std::wstring OwnProgramPath() {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return {};
        }
        // A truncated path returns the full buffer size: 260 from a 260-character buffer means
        // retry with 520, doubling up to 33280.
        if (length < path.size()) {
            return std::wstring(path.data(), length);
        }
        if (path.size() >= 32768) {
            return {};  // longer than any path can be: not read whole
        }
        path.resize(path.size() * 2);
    }
}

DWORD ReadRegisteredBinaryPath(SC_HANDLE service, std::wstring& binaryPath) {
    binaryPath.clear();
    DWORD needed = 0;
    if (::QueryServiceConfigW(service, nullptr, 0, &needed)) {
        return ERROR_INVALID_DATA;  // no configuration at all cannot be
    }
    DWORD error = ::GetLastError();
    if (error != ERROR_INSUFFICIENT_BUFFER) {
        return error;
    }
    // QUERY_SERVICE_CONFIGW holds pointers: the buffer is aligned for them.
    std::vector<ULONG_PTR> buffer(needed / sizeof(ULONG_PTR) + 1);
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
    // The size is rounded up to whole words: with 8-byte words, 300 needed bytes become 38 words,
    // or 304 bytes.
    if (!::QueryServiceConfigW(service, config, static_cast<DWORD>(buffer.size() * sizeof(ULONG_PTR)), &needed)) {
        return ::GetLastError();
    }
    // The string lies inside the buffer, so it is copied out before that is freed.
    if (config->lpBinaryPathName != nullptr) {
        binaryPath = config->lpBinaryPathName;
    }
    return ERROR_SUCCESS;
}

}  // namespace server_path
