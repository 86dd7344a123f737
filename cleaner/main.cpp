// VelquoraSSD_Clear.exe: removes the installed server generations so that a new installation
// can take their place.

#include "base/DllSearch.h"
#include "cleaner/Cleaner.h"

int main() {
    (void)base::RestrictLibrarySearchToSystem();  // first: before anything loads a library by name
    try {
        cleaner::Clean();
    } catch (...) {
        // Out of memory while building a path: nothing more can be done, and nothing is shown.
    }
    return 0;
}
