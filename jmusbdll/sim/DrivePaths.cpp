/*
 * Builds unit paths and takes them apart again with the same two prefixes, so a path built for a
 * valid serial and a port from 0 to 9 parses back to the same parts.
 */
#include "DrivePaths.h"

#include "SimDrive.h"

#include <JMUsbDll.h>

#include <cstring>

namespace jmsim {

std::string UnitPath(const std::string& serial, Unit unit, int port) {
    std::string prefix(kPathPrefix);
    // A port outside 1 to 9 falls back to the first form, since the syntax has room for one digit.
    if (port >= 1 && port <= kMaxPort) {
        prefix.assign(kPortPathPrefix);
        prefix.push_back(static_cast<char>('0' + port));
        prefix.push_back('\\');
    }
    return prefix + serial + (unit == Unit::Disk ? "\\0" : "\\CD");
}

bool ParseUnitPath(const char* path64, std::string& serial, Unit& unit, int* port) {
    if (path64 == nullptr) {
        return false;
    }
    const void* terminator = std::memchr(path64, '\0', jmusb::kPathBytes);
    if (terminator == nullptr) {
        return false;
    }
    std::string path(path64, static_cast<const char*>(terminator));
    // The shortest text let through is 35 characters (22 + 12 + 1), which keeps the fixed index
    // reads and substr calls below in range.
    if (path.size() <= kSerialOffset + kSerialLength) {
        return false;
    }
    int pathPort = 0;
    if (path.compare(0, kSerialOffset, kPathPrefix) != 0) {
        // The port form: the prefix, one digit 1-9, a backslash.
        const std::size_t digitAt = sizeof(kPortPathPrefix) - 1;
        if (path.compare(0, digitAt, kPortPathPrefix) != 0 || path[digitAt] < '1' ||
            path[digitAt] > static_cast<char>('0' + kMaxPort) || path[digitAt + 1] != '\\') {
            return false;
        }
        pathPort = path[digitAt] - '0';
    }
    std::string candidate = path.substr(kSerialOffset, kSerialLength);
    std::string tail = path.substr(kSerialOffset + kSerialLength);
    if (!IsValidSerial(candidate)) {
        return false;
    }
    if (tail == "\\0") {
        unit = Unit::Disk;
    } else if (tail == "\\CD") {
        unit = Unit::Cdrom;
    } else {
        return false;
    }
    // No check can fail from here on, so a rejected path leaves the outputs untouched.
    serial = candidate;
    if (port != nullptr) {
        *port = pathPort;
    }
    return true;
}

}  // namespace jmsim
