#pragma once
// A numbered series of screenshots of one story, as PNG files a person can page through:
// <folder>\NN-<step>.png, each showing the client's window and any box open over it.

#include <string>

class ScreenSeries {
public:
    // `folder` is created (with its parents) and emptied of an earlier series.
    explicit ScreenSeries(std::wstring folder);

    // Saves the next picture; false when nothing could be captured or written.
    bool Take(const std::wstring& step);
    [[nodiscard]] const std::wstring& folder() const noexcept { return folder_; }

private:
    std::wstring folder_;
    int next_ = 1;
};
