#pragma once
// Runs a callable when the scope ends, on every path; for cleanups that have no owner type.

#include <utility>

namespace base {

template <typename Function>
class ScopeExit {
public:
    explicit ScopeExit(Function function) noexcept : function_(std::move(function)) {}
    ~ScopeExit() {
        if (active_) {
            function_();
        }
    }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

    void Dismiss() noexcept { active_ = false; }

private:
    Function function_;
    bool active_ = true;
};

}  // namespace base
