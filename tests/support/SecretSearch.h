#pragma once
// Looks for a secret in the memory of the test's own process. The secret is given masked (each
// character XOR `mask`), so that the test never holds it in one piece and a copy found can only
// be the program's.

#include <cstddef>

namespace testsupport {

// Places in the process's committed, readable private memory where the unmasked characters
// stand in a row, as UTF-16.
[[nodiscard]] int CopiesInMemory(const wchar_t* masked, std::size_t length, wchar_t mask);

}  // namespace testsupport
