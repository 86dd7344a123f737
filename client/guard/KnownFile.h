#pragma once
// One file the set-up may copy into the program folder, by its name relative to that folder.

struct KnownFile {
    const wchar_t* name;
    const char* digestHex;  // SHA-256, lower-case hexadecimal
};
