#pragma once
// Whether the tool runs with administrator rights: the drives' SDK needs them, and a script
// must not meet an elevation prompt, so the tool asks for none (asInvoker) and checks itself.

// True when the process's token is elevated (TokenElevation); where the system knows no
// elevation, when it is a member of the Administrators group.
[[nodiscard]] bool ProcessIsElevated() noexcept;
