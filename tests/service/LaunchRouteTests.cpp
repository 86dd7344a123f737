// Which way the service starts the client for the user at the console, as a table.

#include "service/LaunchRoute.h"

#include <gtest/gtest.h>

namespace {

TEST(LaunchRoute, AStandardUserGetsTheElevationPromptAndNobodyNothing) {
    struct Case {
        const char* name;
        bool tokenObtained;
        bool elevated;
        bool limitedWithLinkedToken;
        ConsoleUser user;
        LaunchRoute route;
    };
    const Case cases[] = {
        {"nobody logged on at the console", false, false, false, ConsoleUser::Nobody, LaunchRoute::None},
        {"administrator under UAC (filtered token, linked elevated one)", true, false, true,
         ConsoleUser::Administrator, LaunchRoute::ElevatedToken},
        {"administrator without UAC (full token)", true, true, false, ConsoleUser::Administrator,
         LaunchRoute::ElevatedToken},
        {"standard user", true, false, false, ConsoleUser::Standard, LaunchRoute::ElevationPrompt},
        // Facts read from no token never lead to a start.
        {"no token, stray facts", false, true, true, ConsoleUser::Nobody, LaunchRoute::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ConsoleUser user = ClassifyConsoleUser(c.tokenObtained, c.elevated, c.limitedWithLinkedToken);
        EXPECT_EQ(user, c.user);
        EXPECT_EQ(DecideLaunchRoute(user), c.route);
    }
}

}  // namespace
