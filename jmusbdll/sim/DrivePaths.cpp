#include "DrivePaths.h"

#include "SimDrive.h"

#include <JMUsbDll.h>

#include <cstring>

namespace jmsim {

std::string UnitPath(const std::string& serial, Unit unit) {
    return std::string(kPathPrefix) + serial + (unit == Unit::Disk ? "\\0" : "\\CD");
}

bool ParseUnitPath(const char* path64, std::string& serial, Unit& unit) {
    if (path64 == nullptr) {
        return false;
    }
    const void* terminator = std::memchr(path64, '\0', jmusb::kPathBytes);
    if (terminator == nullptr) {
        return false;
    }
    std::string path(path64, static_cast<const char*>(terminator));
    if (path.size() <= kSerialOffset + kSerialLength || path.compare(0, kSerialOffset, kPathPrefix) != 0) {
        return false;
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
    serial = candidate;
    return true;
}

}  // namespace jmsim
