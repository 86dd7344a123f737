// VelquoraSSD_Clear.exe: removes the installed server generations so that a new installation
// can take their place.

#include "cleaner/Cleaner.h"

int main() {
    cleaner::Clean();
    return 0;
}
