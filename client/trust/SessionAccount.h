#pragma once
// Whether the process runs as the Windows account of the person at the session.
//
// The client always runs elevated. An administrator who approves the prompt for himself stays
// the same account (his elevated token): the copies are his, in his hive, sealed with his keys.
// A standard user's client runs as the administrator who typed his credentials into the
// prompt: HKEY_CURRENT_USER and the data protection are then that administrator's, not the
// person's at the screen. Using them would store the person's password in the administrator's
// profile, and would open the administrator's trusted drives for anyone he elevates. So the
// feature is offered, and copies are read or written, only when the two accounts are the same;
// otherwise the unlock page asks for the password as it always did.

namespace trust {

// True when the process's account is the account logged on to the process's session. False
// when they differ or when either cannot be told (the feature is then not offered).
[[nodiscard]] bool RunsAsSessionUser();

}  // namespace trust
