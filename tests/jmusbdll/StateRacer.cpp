// Raises one counter of the first drive in the state folder (JMBRIDGE_STATE_DIR) COUNT times,
// each in an update of its own; exits 0 when every update was saved.
// Usage: jmusbdll_state_racer COUNT NAME

#include "sim/StateStore.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        return 2;
    }
    const int count = std::atoi(argv[1]);
    const std::string name = argv[2];
    jmsim::StateStore store(jmsim::StateFolderFromEnvironment());
    for (int i = 0; i < count; ++i) {
        const bool saved = store.Update([&](jmsim::SimState& state) {
            if (state.drives.empty()) {
                return false;
            }
            ++state.drives.front().failures[name];
            return true;
        });
        if (!saved) {
            std::fprintf(stderr, "update %d of %s failed: %lu\n", i, name.c_str(), ::GetLastError());
            return 1;
        }
    }
    return 0;
}
