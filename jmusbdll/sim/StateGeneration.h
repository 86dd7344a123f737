#pragma once
// A counter in named shared memory that every writer of a state folder raises after each save.
// A reader whose cached copy carries the current count need not look at the file at all, which
// keeps a poll of the state down to one memory read.

#include "base/Win32Handles.h"

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

namespace jmsim {

class StateGeneration {
public:
    // `name` is the object's full name (with its scope); the memory lives as long as one
    // process maps it. A new mapping gets the descriptor `sddl`; an existing one is opened for
    // reading and writing only. No other scope is tried.
    StateGeneration(const std::wstring& name, const wchar_t* sddl);
    ~StateGeneration();
    StateGeneration(const StateGeneration&) = delete;
    StateGeneration& operator=(const StateGeneration&) = delete;

    // The current count, or nothing when the shared memory is not available.
    [[nodiscard]] std::optional<std::int64_t> Current() const noexcept;
    void Raise() noexcept;

private:
    base::UniqueHandle mapping_;
    volatile LONG64* counter_ = nullptr;
};

}  // namespace jmsim
