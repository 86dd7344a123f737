/*
 * Looks drives up by serial and holds the checks for values kept in the state. The names of the
 * password states are also the words the state file uses, so changing one makes saved files
 * unreadable.
 */
#include "SimDrive.h"

namespace jmsim {

SimDrive* SimState::Find(const std::string& serial) noexcept {
    for (SimDrive& drive : drives) {
        if (drive.serial == serial) {
            return &drive;
        }
    }
    return nullptr;
}

const SimDrive* SimState::Find(const std::string& serial) const noexcept {
    // The cast only lets both overloads share one loop, which changes nothing; the result is const
    // again on return.
    return const_cast<SimState*>(this)->Find(serial);
}

const char* PasswordStateName(PasswordState state) noexcept {
    switch (state) {
    case PasswordState::None:
        return "no-password";
    case PasswordState::Unlocked:
        return "unlocked";
    case PasswordState::Locked:
        return "locked";
    }
    return "unknown";
}

bool IsValidSerial(const std::string& serial) noexcept {
    if (serial.size() != kSerialLength) {
        return false;
    }
    for (char c : serial) {
        bool alphanumeric = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!alphanumeric) {
            return false;
        }
    }
    return true;
}

bool IsUsableLetter(char letter) noexcept { return letter >= 'D' && letter <= 'Y'; }

bool IsValidText(const std::string& text, std::size_t maxLength) noexcept {
    if (text.size() > maxLength) {
        return false;
    }
    for (char c : text) {
        // Also refuses bytes from 0x80 up: a signed char makes them negative, an unsigned one puts
        // them above 0x7E. Line breaks fail too, so a text cannot split a line of the state file.
        if (c < 0x20 || c > 0x7E) {
            return false;
        }
    }
    return true;
}

}  // namespace jmsim
