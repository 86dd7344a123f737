#pragma once
// The emulator's model of the drives behind the bridge chip, as kept in the shared state.

#include "PasswordHash.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace jmsim {

inline constexpr std::size_t kSerialLength = 12;

// The longest pause an injected delay may cause: well above what a test of a slow chip needs,
// and short enough that a value written into the state cannot hold a caller (the service's
// watcher among them) for good.
inline constexpr int kMaxDelayMs = 60000;

enum class PasswordState { None, Unlocked, Locked };

// Reply bytes 1 and 2 of the status query, when a test wants other bytes than the drive's own.
struct StatusOverride {
    bool active = false;
    std::uint8_t byte1 = 0;
    std::uint8_t byte2 = 0;
};

struct SimDrive {
    std::string serial;
    std::string product = "VELQUORA SSD";
    std::string vendor = "VELQUORA";
    std::string revision = "1.00";
    std::uint64_t sizeMb = 0;  // 0: the size of whatever holds the volume folder
    char diskLetter = 0;       // 'D'..'Y', or 0 for none
    char cdLetter = 0;
    bool attached = false;
    // When a chip reset detached the drive (system time, 100 ns units); 0 once it attached again.
    std::uint64_t resetStarted = 0;
    PasswordState passwordState = PasswordState::None;
    StoredPassword password;  // meaningful while passwordState is not None
    int lun = 0;
    // The bus enumerates the drive anew after each chip reset: it comes back under the next port
    // of its paths (see DrivePaths.h). `port` 0 is the first path form.
    bool reenumerates = false;
    int port = 0;
    std::string fileSystem = "exFAT";  // of the disk unit's volume, as the last format wrote it

    // Fault injection.
    bool lettersWithheld = false;
    StatusOverride statusOverride;
    std::map<std::string, int> failures;  // entry name -> calls left that fail
    std::map<std::string, int> delaysMs;  // entry name -> pause before every answer, 1..kMaxDelayMs

    // The system's format prompt that a new, still raw partition brings: how many prompts
    // open (0: none) and how long after the partitioning.
    int formatPrompts = 1;
    int formatPromptDelayMs = 0;
};

struct SimState {
    std::vector<SimDrive> drives;  // in the order they were added

    [[nodiscard]] SimDrive* Find(const std::string& serial) noexcept;
    [[nodiscard]] const SimDrive* Find(const std::string& serial) const noexcept;
};

[[nodiscard]] const char* PasswordStateName(PasswordState state) noexcept;

// A serial is exactly 12 characters, letters and digits only (it also names the drive's folder).
[[nodiscard]] bool IsValidSerial(const std::string& serial) noexcept;

// The letters the emulator hands out: D to Y (A-C and Z belong to the system under Wine).
[[nodiscard]] bool IsUsableLetter(char letter) noexcept;

// Texts stored in the state: printable ASCII, at most `maxLength` bytes.
[[nodiscard]] bool IsValidText(const std::string& text, std::size_t maxLength) noexcept;

}  // namespace jmsim
