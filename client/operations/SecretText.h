#pragma once
// A password as read from a field of the window: wiped when it goes.

#include "base/SecureMemory.h"

// Every field holds at most 255 characters.
using SecretText = base::SecretWideText<256>;
