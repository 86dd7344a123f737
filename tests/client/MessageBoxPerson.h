#pragma once
// A person at the screen who answers the message boxes a window opens: each box owned by the
// window is read (caption, text) and answered with a button, from a thread of its own, while the
// window's thread sits in the box's modal loop.

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct AnsweredBox {
    std::wstring caption;
    std::wstring text;
    bool hasCancel = false;
    bool hasNo = false;
};

// What a box shows: its caption, its text and which of its buttons are there.
[[nodiscard]] AnsweredBox ReadBox(HWND box);
// Presses a button of the box as a click on it would.
void PressBoxButton(HWND box, int button);

class MessageBoxPerson {
public:
    // Answers with `button` (IDOK, IDYES, IDNO...) every box owned by `owner` until it goes.
    explicit MessageBoxPerson(HWND owner, int button = IDOK);
    ~MessageBoxPerson();
    MessageBoxPerson(const MessageBoxPerson&) = delete;
    MessageBoxPerson& operator=(const MessageBoxPerson&) = delete;

    void SetAnswer(int button) noexcept { button_ = button; }
    [[nodiscard]] std::vector<AnsweredBox> Boxes() const;
    [[nodiscard]] std::size_t Count() const;

private:
    void Watch();

    HWND owner_;
    std::atomic<int> button_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<AnsweredBox> boxes_;
    std::thread thread_;
};
