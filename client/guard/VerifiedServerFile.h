#pragma once
// The service executable opened for reading with read sharing only, and whether it is the one
// built with this client. The handle is held only when it matches, so what is started is what
// was checked.

#include "base/Win32Handles.h"

#include <string>

struct VerifiedServerFile {
    base::UniqueFileHandle file;
    bool matches = false;
};

[[nodiscard]] VerifiedServerFile OpenVerifiedServerFile(const std::wstring& path);
