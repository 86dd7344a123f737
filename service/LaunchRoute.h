#pragma once
// How the service starts the client for the user at the console, decided from who that user is.
//
// The client asks for administrator rights. A console user who is an administrator (elevated
// already, or holding a linked elevated token under UAC) gets the client started directly under
// that elevated token. A standard user has no such token: a start under theirs fails every time,
// so for them a small launcher is started under their own token (it asks for no rights) and
// calls the system's elevation prompt for the client, where someone with an administrator's
// credentials may approve it. With nobody at the console nothing starts, and the next tick
// tries again. The service's own LocalSystem token is never used: no LocalSystem window ever
// reaches the user's desktop.
//
// Either route counts as the launch of this attachment once it is started: a prompt that the
// user refuses is not asked again until every drive was detached and a locked one attached.

enum class ConsoleUser {
    Nobody,         // no session at the console, or no user token for it
    Administrator,  // elevated token, or a linked elevated token
    Standard,       // neither
};

enum class LaunchRoute {
    None,              // nothing to start with; retried at the next tick
    ElevatedToken,     // the client under the user's elevated token
    ElevationPrompt,   // the launcher under the user's own token, which asks the system to elevate
};

[[nodiscard]] constexpr LaunchRoute DecideLaunchRoute(ConsoleUser user) noexcept {
    switch (user) {
    case ConsoleUser::Administrator:
        return LaunchRoute::ElevatedToken;
    case ConsoleUser::Standard:
        return LaunchRoute::ElevationPrompt;
    case ConsoleUser::Nobody:
        break;
    }
    return LaunchRoute::None;
}

// What the user's token says: elevated (TokenElevation), its elevation type, and whether a
// linked token could be obtained.
[[nodiscard]] constexpr ConsoleUser ClassifyConsoleUser(bool tokenObtained, bool elevated, bool limitedWithLinkedToken) noexcept {
    if (!tokenObtained) {
        return ConsoleUser::Nobody;
    }
    return elevated || limitedWithLinkedToken ? ConsoleUser::Administrator : ConsoleUser::Standard;
}
