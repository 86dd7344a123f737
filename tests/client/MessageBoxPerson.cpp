/*
 * Polls from a worker thread for a visible dialog owned by the given window, records what it
 * shows, then posts a button press to it. The record list is shared with callers under a mutex,
 * while the answer and the stop flag are atomics.
 */
#include "MessageBoxPerson.h"

namespace {

constexpr int kMessageTextId = 0xFFFF;  // the static control that holds a message box's text

std::wstring WindowText(HWND window) {
    // Longer text is cut to 1023 characters; a failed read leaves the buffer empty.
    wchar_t text[1024] = {};
    ::GetWindowTextW(window, text, static_cast<int>(std::size(text)));
    return text;
}

struct Search {
    HWND owner;
    HWND found = nullptr;
};

BOOL CALLBACK FindOwnedBox(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<Search*>(parameter);
    wchar_t className[32] = {};
    ::GetClassNameW(window, className, static_cast<int>(std::size(className)));
    if (std::wstring(className) == L"#32770" && ::IsWindowVisible(window) &&
        ::GetWindow(window, GW_OWNER) == search->owner) {
        // Returning FALSE ends the enumeration, so the first match is kept.
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

bool ButtonShown(HWND box, int id) {
    HWND button = ::GetDlgItem(box, id);
    return button != nullptr && ::IsWindowVisible(button);
}

}  // namespace

AnsweredBox ReadBox(HWND box) {
    AnsweredBox seen;
    seen.caption = WindowText(box);
    seen.text = WindowText(::GetDlgItem(box, kMessageTextId));
    seen.hasCancel = ButtonShown(box, IDCANCEL);
    seen.hasNo = ButtonShown(box, IDNO);
    return seen;
}

// Posting returns without waiting for the box to close, so Watch may find the same box again on
// its next pass.
void PressBoxButton(HWND box, int button) {
    ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(box, button)));
}

MessageBoxPerson::MessageBoxPerson(HWND owner, int button) : owner_(owner), button_(button) {
    thread_ = std::thread([this] { Watch(); });
}

MessageBoxPerson::~MessageBoxPerson() {
    // Must precede the join, or Watch would loop forever.
    stop_ = true;
    thread_.join();
}

void MessageBoxPerson::Watch() {
    HWND answered = nullptr;
    while (!stop_) {
        Search search{owner_};
        ::EnumWindows(&FindOwnedBox, reinterpret_cast<LPARAM>(&search));
        HWND box = search.found;
        if (box != nullptr && box != answered) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // Recorded before the press, so a box closed by it is already in the list.
                boxes_.push_back(ReadBox(box));
            }
            // A box without the chosen button gets what a person would press there: OK.
            const int chosen = button_;
            // One read of the answer serves both uses, even if SetAnswer runs meanwhile.
            const int button = ButtonShown(box, chosen) ? chosen : IDOK;
            PressBoxButton(box, button);
            answered = box;
        } else if (box == nullptr) {
            // Forgetting the handle lets a later box that reuses its value be answered.
            answered = nullptr;
        }
        ::Sleep(30);
    }
}

std::vector<AnsweredBox> MessageBoxPerson::Boxes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return boxes_;
}

std::size_t MessageBoxPerson::Count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return boxes_.size();
}
