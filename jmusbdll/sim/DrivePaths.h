#pragma once
// Unit paths: "\\.\JMBRIDGE\SIMDRIVE\<SERIAL>\0" for the disk unit and "...\<SERIAL>\CD" for the
// CD-ROM unit. The serial sits at offset 22; only the disk unit's path has a backslash as its
// next-to-last character. A drive that the bus enumerated anew after a chip reset is reached
// under port N (1 to 9): "\\.\JMBRIDGE\SIMPORTN\<SERIAL>\0", the serial at the same offset.

#include <string>

namespace jmsim {

enum class Unit { Disk, Cdrom };

inline constexpr char kPathPrefix[] = "\\\\.\\JMBRIDGE\\SIMDRIVE\\";
inline constexpr std::size_t kSerialOffset = sizeof(kPathPrefix) - 1;
static_assert(kSerialOffset == 22);

inline constexpr char kPortPathPrefix[] = "\\\\.\\JMBRIDGE\\SIMPORT";
inline constexpr int kMaxPort = 9;
static_assert(sizeof(kPortPathPrefix) + 2 == sizeof(kPathPrefix), "a port path keeps the serial's offset");

[[nodiscard]] std::string UnitPath(const std::string& serial, Unit unit, int port = 0);

// Reads a path from a 64-byte buffer. False when the buffer holds no NUL in its 64 bytes or the
// text is not a unit path of the syntax above. `port`, when given, receives the path's port (0
// for the first form).
[[nodiscard]] bool ParseUnitPath(const char* path64, std::string& serial, Unit& unit, int* port = nullptr);

}  // namespace jmsim
