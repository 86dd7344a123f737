#pragma once
// The name the service registers under, as the tests expect to find it in the service manager.
inline constexpr const char* kServiceName = "VelquoraSSDServer";
