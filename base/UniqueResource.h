#pragma once
// One move-only owner per Win32 resource. A Traits type names the raw type,
// its invalid value and how it is closed.

#include <windows.h>

#include <utility>

namespace base {

// Closing on an error path must not disturb the error the caller is about to report.
class LastErrorPreserver {
public:
    LastErrorPreserver() noexcept : error_(::GetLastError()) {}
    ~LastErrorPreserver() { ::SetLastError(error_); }
    LastErrorPreserver(const LastErrorPreserver&) = delete;
    LastErrorPreserver& operator=(const LastErrorPreserver&) = delete;

private:
    DWORD error_;
};

template <typename Traits>
class UniqueResource {
public:
    using Type = typename Traits::Type;

    UniqueResource() noexcept = default;
    explicit UniqueResource(Type value) noexcept : value_(value) {}
    ~UniqueResource() { reset(); }

    UniqueResource(const UniqueResource&) = delete;
    UniqueResource& operator=(const UniqueResource&) = delete;

    UniqueResource(UniqueResource&& other) noexcept : value_(other.release()) {}
    UniqueResource& operator=(UniqueResource&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }

    [[nodiscard]] Type get() const noexcept { return value_; }
    [[nodiscard]] bool valid() const noexcept { return !Traits::IsInvalid(value_); }
    explicit operator bool() const noexcept { return valid(); }

    // Address for out-parameters; releases what is held first.
    [[nodiscard]] Type* put() noexcept {
        reset();
        return &value_;
    }

    [[nodiscard]] Type release() noexcept { return std::exchange(value_, Traits::Invalid()); }

    void reset(Type value = Traits::Invalid()) noexcept {
        Type old = std::exchange(value_, value);
        if (!Traits::IsInvalid(old)) {
            LastErrorPreserver keepError;
            Traits::Close(old);
        }
    }

private:
    Type value_ = Traits::Invalid();
};

// Traits for the common case of a pointer-like handle whose invalid value is null.
template <typename T, auto CloseFunction>
struct NullInvalidTraits {
    using Type = T;
    static constexpr Type Invalid() noexcept { return nullptr; }
    static bool IsInvalid(Type value) noexcept { return value == nullptr; }
    static void Close(Type value) noexcept { CloseFunction(value); }
};

}  // namespace base
