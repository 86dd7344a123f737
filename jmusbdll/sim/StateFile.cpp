/*
 * Writes the state as text, one key, a blank and a value per line, and reads it back strictly.
 * Each drive is a block that runs from its "drive" line to "end". ParseState walks the lines,
 * keeps the open block in a pointer and hands its lines to ApplyField, which chooses the parser by
 * key. A line that does not fit rejects the whole text, apart from a delay out of range, which is
 * dropped. The drives gather in a local state that is handed over only at the very end, so a
 * failure leaves the caller an empty state, never half of one.
 */
#include "StateFile.h"

#include "DrivePaths.h"

#include <charconv>
#include <cstdio>
#include <optional>

namespace jmsim {
namespace {

// Version 2 ends with a trailer naming the number of drives: a file cut short (a power loss in
// the middle of a write that never reached the disk) lacks it and is not trusted.
constexpr std::string_view kHeader = "jmbridgesim-state 2";
// Files of earlier builds carry no trailer; they are read as they are and replaced by version 2
// at their next save. Nothing writes this form any more, so a cut file cannot take it.
constexpr std::string_view kLegacyHeader = "jmbridgesim-state 1";
// Followed by the number of blocks: a state of two drives closes with "end-of-state 2".
constexpr std::string_view kTrailer = "end-of-state";
// Each limit is one byte below its buffer, which leaves room for the closing NUL.
constexpr std::size_t kTextBytes = 63;       // product and vendor: 64-byte SDK buffers
constexpr std::size_t kRevisionBytes = 41;   // revision: a 42-byte SDK buffer
constexpr std::size_t kEntryNameBytes = 63;

template <std::size_t N>
std::string ToHex(const std::array<std::uint8_t, N>& bytes) {
    // The high half of each byte comes first, so 0xA7 becomes "a7".
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t byte : bytes) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0F]);
    }
    return text;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The reverse of ToHex, though capitals pass too: "a7" gives 10 * 16 + 7 = 167. The length must
// match exactly. A bad digit may leave the array partly filled, so use it only after true.
template <std::size_t N>
bool FromHex(std::string_view text, std::array<std::uint8_t, N>& bytes) {
    if (text.size() != N * 2) {
        return false;
    }
    for (std::size_t i = 0; i < N; ++i) {
        int high = HexDigit(text[2 * i]);
        int low = HexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return true;
}

// The number must fill the whole text: "", "12x", " 12" and "+12" fail, as does a value too large
// for the type. Signed types accept a minus sign, so callers check the range themselves.
template <typename Number>
bool ParseNumber(std::string_view text, Number& value) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// A delay is a decimal number. One outside 1..kMaxDelayMs, however long, is dropped rather than
// distrusting the whole file: whoever could write it gains no pause beyond the cap, and the
// drives stay as they are.
bool ParseDelay(std::string_view text, std::optional<int>& milliseconds) {
    // On overflow from_chars still moves past all the digits, so the end test can tell a long
    // number from a malformed one. "60000" is kept, "60001" and a number of thirty digits are
    // accepted without a delay, and "5s" is refused.
    long long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || end != text.data() + text.size() ||
        (error != std::errc() && error != std::errc::result_out_of_range)) {
        return false;
    }
    milliseconds.reset();
    if (error == std::errc() && value >= 1 && value <= kMaxDelayMs) {
        milliseconds = static_cast<int>(value);
    }
    return true;
}

bool ParseLetter(std::string_view text, char& letter) {
    if (text == "-") {
        letter = 0;
        return true;
    }
    if (text.size() == 1 && IsUsableLetter(text[0])) {
        letter = text[0];
        return true;
    }
    return false;
}

bool ParsePasswordState(std::string_view text, PasswordState& state) {
    // A new state must be added to this list as well, or files that hold it are rejected.
    for (PasswordState candidate : {PasswordState::None, PasswordState::Unlocked, PasswordState::Locked}) {
        if (text == PasswordStateName(candidate)) {
            state = candidate;
            return true;
        }
    }
    return false;
}

// The value goes in unescaped, so it must hold no line break. An empty value still gets its blank
// and reads back as empty.
void AppendLine(std::string& out, std::string_view key, std::string_view value) {
    out.append(key);
    out.push_back(' ');
    out.append(value);
    out.push_back('\n');
}

std::string LetterText(char letter) { return letter == 0 ? std::string("-") : std::string(1, letter); }

bool ApplyText(std::string& field, std::string_view value, std::size_t maxLength) {
    std::string text(value);
    if (!IsValidText(text, maxLength)) {
        return false;
    }
    field = std::move(text);
    return true;
}

// False for an unknown key or a bad value. A field may already have changed by then, which does no
// harm because ParseState throws the parsed drives away. When a single-valued key is repeated, the
// last line wins.
bool ApplyField(SimDrive& drive, std::string_view key, std::string_view value) {
    if (key == "product") return ApplyText(drive.product, value, kTextBytes);
    if (key == "vendor") return ApplyText(drive.vendor, value, kTextBytes);
    if (key == "revision") return ApplyText(drive.revision, value, kRevisionBytes);
    if (key == "size-mb") return ParseNumber(value, drive.sizeMb);
    if (key == "disk-letter") return ParseLetter(value, drive.diskLetter);
    if (key == "cd-letter") return ParseLetter(value, drive.cdLetter);
    if (key == "attached") { drive.attached = value == "1"; return value == "0" || value == "1"; }
    if (key == "reset-started") return ParseNumber(value, drive.resetStarted);
    if (key == "password-state") return ParsePasswordState(value, drive.passwordState);
    if (key == "salt") return FromHex(value, drive.password.salt);
    if (key == "digest") return FromHex(value, drive.password.digest);
    if (key == "iterations") {
        // Only the count this emulator derives with: a file that lowers it is not trusted.
        return ParseNumber(value, drive.password.iterations) &&
               drive.password.iterations == StoredPassword::kIterations;
    }
    if (key == "lun") return ParseNumber(value, drive.lun);
    // The upper bound keeps the port a single digit, as UnitPath needs it.
    if (key == "port") return ParseNumber(value, drive.port) && drive.port >= 0 && drive.port <= kMaxPort;
    if (key == "reenumerates") {
        drive.reenumerates = value == "1";
        return value == "0" || value == "1";
    }
    // The comma expression stores the accepted name and then yields true, so other names leave the
    // field unchanged.
    if (key == "file-system") return value == "exFAT" || value == "FAT32" || value == "NTFS" || value == "raw"
                                         ? (drive.fileSystem = std::string(value), true)
                                         : false;
    if (key == "letters-withheld") {
        drive.lettersWithheld = value == "1";
        return value == "0" || value == "1";
    }
    // The count, 0 to 2, and the delay in milliseconds: "2 500" means two prompts after half a
    // second.
    if (key == "format-prompt") {
        std::size_t blank = value.find(' ');
        if (blank == std::string_view::npos) return false;
        return ParseNumber(value.substr(0, blank), drive.formatPrompts) && drive.formatPrompts >= 0 &&
               drive.formatPrompts <= 2 && ParseNumber(value.substr(blank + 1), drive.formatPromptDelayMs) &&
               drive.formatPromptDelayMs >= 0;
    }
    // Four hex digits, such as "0a1f" for the bytes 10 and 31. The mere presence of the line
    // switches the override on.
    if (key == "status-reply") {
        std::array<std::uint8_t, 2> bytes{};
        if (!FromHex(value, bytes)) return false;
        drive.statusOverride = StatusOverride{true, bytes[0], bytes[1]};
        return true;
    }
    // An entry name of 1 to 63 bytes, a blank and the calls left to fail. Zero is refused;
    // SerializeState leaves out counters that have run down.
    if (key == "fail") {
        std::size_t blank = value.find(' ');
        if (blank == std::string_view::npos || blank == 0 || blank > kEntryNameBytes) return false;
        int count = 0;
        if (!ParseNumber(value.substr(blank + 1), count) || count <= 0) return false;
        drive.failures[std::string(value.substr(0, blank))] = count;
        return true;
    }
    if (key == "delay") {
        std::size_t blank = value.find(' ');
        if (blank == std::string_view::npos || blank == 0 || blank > kEntryNameBytes) return false;
        std::optional<int> milliseconds;
        if (!ParseDelay(value.substr(blank + 1), milliseconds)) return false;
        // A delay that was dropped still counts as a good line, so the rest of the file stays
        // valid.
        if (milliseconds) {
            drive.delaysMs[std::string(value.substr(0, blank))] = *milliseconds;
        }
        return true;
    }
    return false;
}

}  // namespace

// Optional lines are left out when they would only repeat SimDrive's defaults. Changing such a
// default therefore changes what existing files mean.
std::string SerializeState(const SimState& state) {
    std::string out(kHeader);
    out.push_back('\n');
    for (const SimDrive& drive : state.drives) {
        AppendLine(out, "drive", drive.serial);
        AppendLine(out, "product", drive.product);
        AppendLine(out, "vendor", drive.vendor);
        AppendLine(out, "revision", drive.revision);
        AppendLine(out, "size-mb", std::to_string(drive.sizeMb));
        AppendLine(out, "disk-letter", LetterText(drive.diskLetter));
        AppendLine(out, "cd-letter", LetterText(drive.cdLetter));
        AppendLine(out, "attached", drive.attached ? "1" : "0");
        AppendLine(out, "reset-started", std::to_string(drive.resetStarted));
        AppendLine(out, "password-state", PasswordStateName(drive.passwordState));
        // Without a password there is nothing to store, and the drive reads back with an iteration
        // count of zero.
        if (drive.passwordState != PasswordState::None) {
            AppendLine(out, "salt", ToHex(drive.password.salt));
            AppendLine(out, "digest", ToHex(drive.password.digest));
            AppendLine(out, "iterations", std::to_string(drive.password.iterations));
        }
        AppendLine(out, "lun", std::to_string(drive.lun));
        // Written as a pair: a drive may keep a port other than 0 after it has stopped enumerating
        // anew.
        if (drive.reenumerates || drive.port != 0) {
            AppendLine(out, "reenumerates", drive.reenumerates ? "1" : "0");
            AppendLine(out, "port", std::to_string(drive.port));
        }
        AppendLine(out, "file-system", drive.fileSystem);
        AppendLine(out, "letters-withheld", drive.lettersWithheld ? "1" : "0");
        if (drive.formatPrompts != 1 || drive.formatPromptDelayMs != 0) {
            AppendLine(out, "format-prompt",
                       std::to_string(drive.formatPrompts) + " " + std::to_string(drive.formatPromptDelayMs));
        }
        if (drive.statusOverride.active) {
            std::array<std::uint8_t, 2> bytes{drive.statusOverride.byte1, drive.statusOverride.byte2};
            AppendLine(out, "status-reply", ToHex(bytes));
        }
        for (const auto& [entry, count] : drive.failures) {
            // A line with a count of zero would make ParseState reject the whole file.
            if (count > 0) {
                AppendLine(out, "fail", entry + " " + std::to_string(count));
            }
        }
        for (const auto& [entry, milliseconds] : drive.delaysMs) {
            if (milliseconds > 0) {
                AppendLine(out, "delay", entry + " " + std::to_string(milliseconds));
            }
        }
        out.append("end\n");
    }
    AppendLine(out, kTrailer, std::to_string(state.drives.size()));
    return out;
}

bool ParseState(std::string_view text, SimState& state) {
    // Emptied first, so every early return below leaves the caller with no drives rather than old
    // ones.
    state = SimState{};
    SimState parsed;
    SimDrive* current = nullptr;
    bool headerSeen = false;
    bool trailerSeen = false;
    bool legacy = false;
    while (!text.empty()) {
        std::size_t newline = text.find('\n');
        // Without a further newline, npos makes substr take the rest, so a last line that lacks
        // its line break is still read.
        std::string_view line = text.substr(0, newline);
        text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
        // Files with CRLF line ends are accepted too.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty()) {
            continue;
        }
        if (trailerSeen) {
            return false;  // nothing follows the trailer
        }
        if (!headerSeen) {
            legacy = line == kLegacyHeader;
            if (line != kHeader && !legacy) {
                return false;
            }
            headerSeen = true;
            continue;
        }
        std::size_t blank = line.find(' ');
        std::string_view key = line.substr(0, blank);
        std::string_view value = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
        // The trailer counts only between blocks; inside one, ApplyField refuses its key. In a
        // legacy file it falls through to the test for "drive" and is rejected there.
        if (current == nullptr && key == kTrailer && !legacy) {
            std::size_t count = 0;
            // The count catches whole blocks that were lost or added, which the structure alone
            // would not show.
            if (!ParseNumber(value, count) || count != parsed.drives.size()) {
                return false;
            }
            trailerSeen = true;
            continue;
        }
        if (current == nullptr) {
            if (key != "drive" || !IsValidSerial(std::string(value)) || parsed.Find(std::string(value)) != nullptr) {
                return false;  // a serial names one drive and one folder: never two blocks
            }
            // Growing the vector may move its drives, but a block is added only while no other is
            // open, so this pointer never outlives the move.
            current = &parsed.drives.emplace_back();
            current->serial = value;
            // Replaces the default count, so a block without an iterations line ends with zero,
            // which VerifyPassword refuses.
            current->password.iterations = 0;
        } else if (key == "end") {
            current = nullptr;
        } else if (!ApplyField(*current, key, value)) {
            return false;
        }
    }
    // Refuses an empty text, a block without "end" and a version 2 file without its trailer. A
    // legacy file needs only its header and closed blocks.
    if (!headerSeen || current != nullptr || (!trailerSeen && !legacy)) {
        return false;
    }
    state = std::move(parsed);
    return true;
}

}  // namespace jmsim
