#pragma once
// Unit paths: "\\.\JMBRIDGE\SIMDRIVE\<SERIAL>\0" for the disk unit and "...\<SERIAL>\CD" for the
// CD-ROM unit. The serial sits at offset 22; only the disk unit's path has a backslash as its
// next-to-last character.

#include <string>

namespace jmsim {

enum class Unit { Disk, Cdrom };

inline constexpr char kPathPrefix[] = "\\\\.\\JMBRIDGE\\SIMDRIVE\\";
inline constexpr std::size_t kSerialOffset = sizeof(kPathPrefix) - 1;
static_assert(kSerialOffset == 22);

[[nodiscard]] std::string UnitPath(const std::string& serial, Unit unit);

// Reads a path from a 64-byte buffer. False when the buffer holds no NUL in its 64 bytes or the
// text is not a unit path of the syntax above.
[[nodiscard]] bool ParseUnitPath(const char* path64, std::string& serial, Unit& unit);

}  // namespace jmsim
