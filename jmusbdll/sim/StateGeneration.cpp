#include "StateGeneration.h"

namespace jmsim {

StateGeneration::StateGeneration(const std::wstring& name) {
    for (const wchar_t* scope : {L"Global\\", L"Local\\"}) {
        mapping_.reset(::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(LONG64),
                                            (scope + name).c_str()));
        if (mapping_) {
            break;
        }
    }
    if (mapping_) {
        counter_ = static_cast<volatile LONG64*>(
            ::MapViewOfFile(mapping_.get(), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, sizeof(LONG64)));
    }
}

StateGeneration::~StateGeneration() {
    if (counter_ != nullptr) {
        ::UnmapViewOfFile(const_cast<LONG64*>(counter_));
    }
}

std::optional<std::int64_t> StateGeneration::Current() const noexcept {
    if (counter_ == nullptr) {
        return std::nullopt;
    }
    return ::InterlockedCompareExchange64(counter_, 0, 0);
}

void StateGeneration::Raise() noexcept {
    if (counter_ != nullptr) {
        ::InterlockedIncrement64(counter_);
    }
}

}  // namespace jmsim
