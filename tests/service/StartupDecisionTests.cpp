// The start-up decision: what a start of the service program turns into, by service state, by
// what the registration names and by where the program runs.

#include "service/StartupDecision.h"

#include <gtest/gtest.h>

namespace {

struct DecisionCase {
    bool opened;
    bool queried;
    DWORD state;
    bool registeredForServer;
    bool runsAsServer;
    StartupAction expected;
    bool folderOurs = true;
};

TEST(StartupDecision, FollowsTheServiceStateFromTheProgramFolder) {
    const DecisionCase cases[] = {
        {false, false, 0, false, true, StartupAction::Install},
        {false, true, SERVICE_RUNNING, false, true, StartupAction::Install},
        {true, true, SERVICE_START_PENDING, true, true, StartupAction::BecomeService},
        {true, true, SERVICE_STOPPED, true, true, StartupAction::Start},
        {true, true, SERVICE_RUNNING, true, true, StartupAction::Nothing},
        {true, true, SERVICE_STOP_PENDING, true, true, StartupAction::AskStop},
        {true, true, SERVICE_CONTINUE_PENDING, true, true, StartupAction::AskStop},
        {true, true, SERVICE_PAUSE_PENDING, true, true, StartupAction::AskStop},
        {true, true, SERVICE_PAUSED, true, true, StartupAction::AskStop},
        {true, true, 0, true, true, StartupAction::AskStop},
        // A failed query counts as state 0, whatever the record held.
        {true, false, SERVICE_START_PENDING, true, true, StartupAction::AskStop},
        {true, false, SERVICE_RUNNING, true, true, StartupAction::AskStop},
    };
    for (const DecisionCase& item : cases) {
        const StartupFacts facts{item.opened,       item.queried,      item.state,
                                item.registeredForServer, item.runsAsServer, item.folderOurs};
        EXPECT_EQ(DecideStartup(facts), item.expected)
            << "opened " << item.opened << " queried " << item.queried << " state " << item.state;
    }
}

TEST(StartupDecision, OnlyTheProgramFolderServerActsAndOnlyOnItsOwnRegistration) {
    const DecisionCase cases[] = {
        // Away from the program folder nothing is registered, started or stopped, in any state...
        {false, false, 0, false, false, StartupAction::RefuseOutsideFolder},
        {true, true, SERVICE_STOPPED, true, false, StartupAction::RefuseOutsideFolder},
        {true, true, SERVICE_STOPPED, false, false, StartupAction::RefuseOutsideFolder},
        {true, true, SERVICE_RUNNING, true, false, StartupAction::RefuseOutsideFolder},
        {true, true, SERVICE_PAUSED, true, false, StartupAction::RefuseOutsideFolder},
        {true, false, SERVICE_START_PENDING, true, false, StartupAction::RefuseOutsideFolder},
        // ...except the SCM's own start: the service itself stops before its watcher runs.
        {true, true, SERVICE_START_PENDING, false, false, StartupAction::BecomeService},
        {true, true, SERVICE_START_PENDING, true, false, StartupAction::BecomeService},
        // A registration that names another program is corrected, whatever its state, before
        // anything is started; a start pending one is the SCM's start and stays so.
        {true, true, SERVICE_STOPPED, false, true, StartupAction::CorrectRegistration},
        {true, true, SERVICE_RUNNING, false, true, StartupAction::CorrectRegistration},
        {true, true, SERVICE_PAUSED, false, true, StartupAction::CorrectRegistration},
        {true, false, 0, false, true, StartupAction::CorrectRegistration},
        {true, true, SERVICE_START_PENDING, false, true, StartupAction::BecomeService},
    };
    for (const DecisionCase& item : cases) {
        const StartupFacts facts{item.opened,       item.queried,      item.state,
                                item.registeredForServer, item.runsAsServer, item.folderOurs};
        EXPECT_EQ(DecideStartup(facts), item.expected)
            << "opened " << item.opened << " queried " << item.queried << " state " << item.state << " registered "
            << item.registeredForServer << " program folder " << item.runsAsServer;
    }
}

TEST(StartupDecision, AProgramFolderThatIsNotOursRegistersStartsAndCorrectsNothing) {
    const DecisionCase cases[] = {
        {false, false, 0, false, true, StartupAction::RefuseFolderNotOurs, false},
        {true, true, SERVICE_STOPPED, true, true, StartupAction::LeaveDisabled, false},
        {true, true, SERVICE_STOPPED, false, true, StartupAction::LeaveDisabled, false},
        {true, true, SERVICE_RUNNING, true, true, StartupAction::LeaveDisabled, false},
        {true, true, SERVICE_PAUSED, false, true, StartupAction::LeaveDisabled, false},
        {true, false, 0, false, true, StartupAction::LeaveDisabled, false},
        // The SCM's start: the service itself checks its folder before anything loads.
        {true, true, SERVICE_START_PENDING, true, true, StartupAction::BecomeService, false},
        // Away from the program folder the refusal is that one.
        {true, true, SERVICE_STOPPED, true, false, StartupAction::RefuseOutsideFolder, false},
    };
    for (const DecisionCase& item : cases) {
        const StartupFacts facts{item.opened,       item.queried,      item.state,
                                item.registeredForServer, item.runsAsServer, item.folderOurs};
        EXPECT_EQ(DecideStartup(facts), item.expected)
            << "opened " << item.opened << " queried " << item.queried << " state " << item.state << " registered "
            << item.registeredForServer;
    }
}

}  // namespace
