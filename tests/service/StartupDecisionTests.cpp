// The start-up decision: what a start of the service program turns into, by service state.

#include "service/StartupDecision.h"

#include <gtest/gtest.h>

namespace {

struct DecisionCase {
    bool opened;
    bool queried;
    DWORD state;
    StartupAction expected;
};

TEST(StartupDecision, FollowsTheServiceState) {
    const DecisionCase cases[] = {
        {false, false, 0, StartupAction::Install},
        {false, true, SERVICE_RUNNING, StartupAction::Install},
        {true, true, SERVICE_START_PENDING, StartupAction::BecomeService},
        {true, true, SERVICE_STOPPED, StartupAction::Start},
        {true, true, SERVICE_RUNNING, StartupAction::Nothing},
        {true, true, SERVICE_STOP_PENDING, StartupAction::AskStop},
        {true, true, SERVICE_CONTINUE_PENDING, StartupAction::AskStop},
        {true, true, SERVICE_PAUSE_PENDING, StartupAction::AskStop},
        {true, true, SERVICE_PAUSED, StartupAction::AskStop},
        {true, true, 0, StartupAction::AskStop},
        // A failed query counts as state 0, whatever the record held.
        {true, false, SERVICE_START_PENDING, StartupAction::AskStop},
        {true, false, SERVICE_RUNNING, StartupAction::AskStop},
    };
    for (const DecisionCase& item : cases) {
        EXPECT_EQ(DecideStartup(item.opened, item.queried, item.state), item.expected)
            << "opened " << item.opened << " queried " << item.queried << " state " << item.state;
    }
}

}  // namespace
