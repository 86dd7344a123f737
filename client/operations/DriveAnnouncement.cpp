/*
 * Finds the client's windows by class name and posts them a registered message, whose number
 * reaches the enumeration callback through its LPARAM.
 */
#include "client/operations/DriveAnnouncement.h"

#include <cwchar>
#include <iterator>

namespace {

BOOL CALLBACK PostToClientWindow(HWND window, LPARAM message) noexcept {
    wchar_t className[64] = {};
    if (::GetClassNameW(window, className, static_cast<int>(std::size(className))) > 0 &&
        std::wcscmp(className, kClientWindowClass) == 0) {
        (void)::PostMessageW(window, static_cast<UINT>(message), 0, 0);  // a window that went is no matter
    }
    // TRUE keeps the enumeration going, so further client windows are reached too.
    return TRUE;
}

}  // namespace

UINT DriveChangedMessage() noexcept {
    // Processes that register the same string get the same number. The first result is kept, even
    // a 0 from a failure.
    static const UINT message = ::RegisterWindowMessageW(L"VelquoraSSD.DriveChanged");
    return message;
}

void AnnounceDriveChanged() noexcept {
    const UINT message = DriveChangedMessage();
    if (message != 0) {
        (void)::EnumWindows(&PostToClientWindow, static_cast<LPARAM>(message));
    }
}
