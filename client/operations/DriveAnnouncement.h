#pragma once
// How a front end tells the others that it changed a drive: after every action, the acting
// process posts a registered message to each client window on this desktop, which then reads the
// drives again. The message carries nothing to trust: it only asks for a fresh look, and a window
// takes the state from the drive itself.

#include <windows.h>

// The client window's class, which the announcement looks for.
inline constexpr const wchar_t* kClientWindowClass = L"VelquoraSSD";

// The registered message ("VelquoraSSD.DriveChanged"); 0 when it could not be registered.
[[nodiscard]] UINT DriveChangedMessage() noexcept;

// Posts the message to every top-level window of the client's class; never waits for one.
void AnnounceDriveChanged() noexcept;
