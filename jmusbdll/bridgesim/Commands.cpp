/*
 * Carries out one command of the simulator's control tool on the stored drive state. RunCommand
 * builds a Tool, whose Run picks a method by arguments[0]; a CommandError thrown on the way ends
 * in RunCommand as a message and an exit status. Commands that alter an existing drive check their
 * arguments first and then edit it through ChangeDrive, inside StateStore::Update. Callbacks there
 * record an error with Refuse, and it is thrown once the update has returned. Device changes are
 * broadcast after the update, so a listener that reads the state finds the new one.
 */
#include "Commands.h"

#include "ArgumentParsing.h"
#include "PasswordInput.h"

#include "sim/DeviceBroadcast.h"
#include "sim/DriveLifecycle.h"
#include "sim/DrivePaths.h"
#include "sim/EntryNames.h"
#include "sim/FormatPromptWindow.h"
#include "sim/PasswordHash.h"
#include "sim/StateStore.h"
#include "sim/VolumeFolders.h"

#include <windows.h>

#include <optional>
#include <string_view>

namespace bridgesim {
namespace {

using jmsim::PasswordState;
using jmsim::SimDrive;
using jmsim::SimState;

// The text printed by help. It has to be kept in step with the dispatch in Run and the option
// names in Add by hand; the assertion below ties only the longest delay to its constant.
constexpr const char* kUsage =
    "usage: bridgesim COMMAND [ARGUMENTS]\n"
    "  add SERIAL [--vendor V] [--size-mb N] [--disk-letter X] [--cd-letter Y]\n"
    "      [--password P | --password - | --password-stdin] [--locked]\n"
    "                       define a drive (detached until plugged)\n"
    "  plug SERIAL          attach the drive\n"
    "  unplug SERIAL        detach the drive (a drive with a password locks)\n"
    "  lock SERIAL          lock a drive that has a password\n"
    "  fail SERIAL ENTRY [COUNT]   make ENTRY fail for the drive's next COUNT calls (default 1)\n"
    "  delay SERIAL ENTRY MS       make every call of ENTRY on the drive answer MS milliseconds late,\n"
    "                       0 to 60000 (0 ends it)\n"
    "  prompt SERIAL off|on|twice [DELAY-MS]  format prompts after a partitioning: none, one (default)\n"
    "                       or two at once, opened DELAY-MS late\n"
    "  format-prompt SERIAL COUNT DELAY-MS    (used by the library) open the prompts and log them\n"
    "  heal SERIAL          undo fail, delay, status-reply and letters off\n"
    "  status-reply SERIAL B1 B2   answer the status query with reply bytes 1 and 2 (hex); 'off' ends it\n"
    "  letters SERIAL on|off       report or withhold the drive letters\n"
    "  reenumerate SERIAL on|off   after each chip reset the drive comes back under another path\n"
    "                       (as a bus that enumerates it anew); its former path names nothing\n"
    "  vendor SERIAL TEXT   change the vendor text\n"
    "  list                 one line per drive: serial, attached, state, disk letter, CD letter\n"
    "  show SERIAL          everything known about one drive (the password only as 'set')\n"
    "  verify SERIAL [PASSWORD | - | --password-stdin]\n"
    "                       exit status 0 when the password is the drive's password, 4 when not\n"
    "  remove SERIAL        delete the drive and its volumes\n"
    "  state-dir            print the state folder\n"
    "A password given as '-' or --password-stdin is read from standard input: one line (its CR LF\n"
    "removed) from a pipe or file, or typed at a prompt without echo at a console; verify without\n"
    "a password prompts at a console. Other users can read a command line, not standard input.\n";

static_assert(jmsim::kMaxDelayMs == 60000, "the usage text names the longest delay");

// Counted in bytes. The error messages in Add and Vendor spell out 63, so they have to change
// together with this value.
constexpr std::size_t kMaxVendorBytes = 63;

// Checks both letters of each drive except the one named by serial. Detached drives count too, so
// a drive keeps its letters while it is unplugged.
bool LetterTaken(const SimState& state, const std::string& serial, char letter) {
    for (const SimDrive& drive : state.drives) {
        if (drive.serial != serial && (drive.diskLetter == letter || drive.cdLetter == letter)) {
            return true;
        }
    }
    return false;
}

// Takes the first letter from E to Y that no defined drive holds. The parameter besides excludes a
// letter the same command has chosen but not yet stored; 0 excludes nothing. With E and F taken
// and G as besides, the result is H. Letters that Windows itself has in use are not looked at.
char FreeLetter(const SimState& state, char besides) {
    for (char letter = 'E'; letter <= 'Y'; ++letter) {
        if (letter != besides && !LetterTaken(state, "", letter)) {
            return letter;
        }
    }
    Fail(kBadArguments, "no free drive letter is left");
}

// A letter of 0 means none; the dash keeps the number of columns in the list output constant.
std::string LetterText(char letter) { return letter == 0 ? std::string("-") : std::string(1, letter); }

// Serves a single command: the pending error is never cleared, so a second Run on the same object
// could report the error of the first.
class Tool {
public:
    explicit Tool(const Context& context) : context_(context), store_(context.stateFolder) {}

    // Command names are compared exactly, case included. The chosen method returns the exit
    // status, and an unknown name ends in Fail.
    int Run(const std::vector<std::string>& arguments) {
        if (arguments.empty()) {
            Fail(kBadArguments, "no command given");
        }
        const std::string& command = arguments[0];
        if (command == "add") return Add(arguments);
        if (command == "plug") return Plug(arguments);
        if (command == "unplug") return Unplug(arguments);
        if (command == "lock") return Lock(arguments);
        if (command == "fail") return InjectFailure(arguments);
        if (command == "delay") return InjectDelay(arguments);
        if (command == "verify") return VerifyPasswordOf(arguments);
        if (command == "heal") return Heal(arguments);
        if (command == "prompt") return Prompt(arguments);
        if (command == "format-prompt") return FormatPrompt(arguments);
        if (command == "status-reply") return StatusReply(arguments);
        if (command == "letters") return Letters(arguments);
        if (command == "reenumerate") return Reenumerate(arguments);
        if (command == "vendor") return Vendor(arguments);
        if (command == "list") return List(arguments);
        if (command == "show") return Show(arguments);
        if (command == "remove") return Remove(arguments);
        if (command == "state-dir") return StateDir(arguments);
        if (command == "help" || command == "--help" || command == "-h") {
            std::fputs(kUsage, context_.out);
            return kSuccess;
        }
        Fail(kBadArguments, "unknown command '" + command + "'");
    }

private:
    // Changes the drive of that serial under the state's lock; `change` returns whether to save.
    template <typename Change>
    void ChangeDrive(const std::string& serial, Change change) {
        // Update's result alone cannot tell an unknown serial from a failed save, and the two have
        // different exit statuses, so the case is noted separately.
        bool known = true;
        bool saved = store_.Update([&](SimState& state) {
            SimDrive* drive = state.Find(serial);
            if (drive == nullptr) {
                known = false;
                return false;
            }
            // The drive is a reference into the state being updated and is good only during the
            // callback. Callers copy out what they need later, such as the unit masks for a
            // broadcast.
            return change(*drive, jmsim::VolumeFolders(store_.folder(), serial));
        });
        if (!known) {
            Fail(kUnknownDrive, "unknown drive " + serial);
        }
        // A refused change makes the callback return false as well. Its recorded error is the more
        // exact reason, so the general message is used only when there is none.
        if (!saved && pendingError_.empty()) {
            Fail(kFailed, "cannot update the state in " + Narrow(store_.folder()));
        }
        if (!pendingError_.empty()) {
            Fail(pendingCode_, pendingError_);
        }
    }

    // The password `argument` gives: itself, or for "-" a line of standard input (a prompt at a
    // console).
    static void ObtainPassword(std::string_view argument, const std::string& serial, PasswordBuffer& password) {
        // A lone dash always means standard input here, so a password that is itself "-" has to be
        // entered that way.
        if (argument == kStandardInputArgument) {
            ReadPasswordFromStandardInput(("password for " + serial + ": ").c_str(), password);
        } else {
            TakePasswordArgument(argument, password);
        }
    }

    // Records an error found inside a change, reported once the lock is released.
    bool Refuse(int code, std::string message) {
        // The false result lets a callback end in "step || Refuse(...)": the change is not saved,
        // and the reason stays behind for after the update.
        pendingCode_ = code;
        pendingError_ = std::move(message);
        return false;
    }

    // Works in three stages: parse all options, obtain and hash the password, then create the
    // folders and record the drive in one update. Checks against other drives wait for the update,
    // because another process could change the state before it.
    int Add(const std::vector<std::string>& arguments) {
        if (arguments.size() < 2) {
            Fail(kBadArguments, "add needs a serial");
        }
        SimDrive drive;
        drive.serial = CheckedSerial(arguments[1]);
        std::optional<char> diskLetter;
        std::optional<char> cdLetter;
        std::optional<std::string_view> passwordArgument;  // "-" for standard input
        bool locked = false;
        for (std::size_t i = 2; i < arguments.size(); ++i) {
            const std::string& option = arguments[i];
            // Returns the word after the option and moves i onto it, so the loop does not take the
            // value for an option. For "--size-mb 64" at index 2 it returns the text at index 3,
            // and the loop goes on at 4.
            auto value = [&]() -> const std::string& {
                if (i + 1 >= arguments.size()) {
                    Fail(kBadArguments, "option " + option + " needs a value");
                }
                return arguments[++i];
            };
            if (option == "--vendor") {
                drive.vendor = value();
                if (!jmsim::IsValidText(drive.vendor, kMaxVendorBytes)) {
                    Fail(kBadArguments, "invalid vendor: at most 63 printable characters");
                }
            } else if (option == "--size-mb") {
                // ParseCount works with int, so the size ranges from 1 to 2147483647.
                drive.sizeMb = static_cast<std::uint64_t>(ParseCount(value(), "size", 1));
            } else if (option == "--disk-letter") {
                diskLetter = ParseLetter(value(), "disk letter");
            } else if (option == "--cd-letter") {
                cdLetter = ParseLetter(value(), "CD letter");
            } else if (option == "--password" || option == "--password-stdin") {
                // This catches --password combined with --password-stdin as well as either of them
                // repeated.
                if (passwordArgument) {
                    Fail(kBadArguments, "the password is given twice");
                }
                // The view points into arguments, which outlives this call, so it stays valid
                // until the password is read below.
                passwordArgument = option == "--password" ? std::string_view(value()) : kStandardInputArgument;
            } else if (option == "--locked") {
                locked = true;
            } else {
                Fail(kBadArguments, "unknown option '" + option + "'");
            }
        }
        const bool hasPassword = passwordArgument.has_value();
        // Without this check the flag would be lost without a word, since a drive with no password
        // gets the state None below.
        if (locked && !hasPassword) {
            Fail(kBadArguments, "--locked needs --password or --password-stdin");
        }
        // LetterTaken skips the drive's own serial, so a clash within the new drive has to be
        // caught here. When only one letter is given, FreeLetter avoids it through besides.
        if (diskLetter && cdLetter && *diskLetter == *cdLetter) {
            Fail(kBadArguments, "the disk and the CD-ROM unit need different letters");
        }
        if (hasPassword) {
            // Read only once every option is known to be good: nobody types a password for nothing.
            PasswordBuffer password;
            ObtainPassword(*passwordArgument, drive.serial, password);
            if (!jmsim::HashPassword(password.view(), drive.password)) {
                Fail(kFailed, "cannot hash the password");
            }
        }
        // No password gives None; with a password the drive starts Unlocked unless --locked was
        // given.
        drive.passwordState = !hasPassword ? PasswordState::None : locked ? PasswordState::Locked
                                                                          : PasswordState::Unlocked;
        bool saved = store_.Update([&](SimState& state) {
            if (state.Find(drive.serial) != nullptr) {
                return Refuse(kBadArguments, "drive " + drive.serial + " exists already");
            }
            for (std::optional<char> letter : {diskLetter, cdLetter}) {
                if (letter && LetterTaken(state, drive.serial, *letter)) {
                    return Refuse(kBadArguments, "letter " + std::string(1, *letter) + " belongs to another drive");
                }
            }
            // The disk letter is settled first, and each automatic choice avoids the other letter.
            // With no drives defined and no letters given, the disk gets E and the CD-ROM F; with
            // --cd-letter E, the disk gets F.
            drive.diskLetter = diskLetter ? *diskLetter : FreeLetter(state, cdLetter ? *cdLetter : 0);
            drive.cdLetter = cdLetter ? *cdLetter : FreeLetter(state, drive.diskLetter);
            jmsim::VolumeFolders folders(store_.folder(), drive.serial);
            // The steps run in this order and stop at the first failure. They come before
            // push_back, so a failure leaves no drive recorded without its volume folders.
            if (!folders.Create() || !folders.EmptyDisk("VELQUORA") || !jmsim::SyncDiskFolder(drive, folders)) {
                return Refuse(kFailed, "cannot create the volume folders of " + drive.serial);
            }
            folders.CopyProgramFiles(context_.programFolder);
            state.drives.push_back(drive);
            return true;
        });
        // A refusal also makes saved false, so the recorded reason has to be looked at first.
        if (!pendingError_.empty()) {
            Fail(pendingCode_, pendingError_);
        }
        if (!saved) {
            Fail(kFailed, "cannot update the state in " + Narrow(store_.folder()));
        }
        std::fprintf(context_.out, "added %s (%s, disk %c:, CD-ROM %c:), detached\n", drive.serial.c_str(),
                     jmsim::PasswordStateName(drive.passwordState), drive.diskLetter, drive.cdLetter);
        return kSuccess;
    }

    // Plugging a drive that is attached already succeeds too, but only a real change is broadcast.
    int Plug(const std::vector<std::string>& arguments) {
        ExpectArgumentCount(arguments, 2, 2);
        std::string serial = CheckedSerial(arguments[1]);
        bool changed = false;
        std::uint32_t mask = 0;
        ChangeDrive(serial, [&](SimDrive& drive, const jmsim::VolumeFolders&) {
            // Has to be read before AttachDrive alters the drive.
            changed = !drive.attached;
            jmsim::AttachDrive(drive);
            mask = jmsim::UnitMask(drive);
            return true;
        });
        // By now the update is over and ChangeDrive would have thrown on failure, so no arrival is
        // announced for a drive that was not saved as attached.
        if (changed) {
            jmsim::BroadcastDeviceChange(jmsim::DeviceEvent::Arrival, mask);
        }
        // The format is chosen at run time, so both texts must take exactly one string argument.
        std::fprintf(context_.out, changed ? "plugged %s\n" : "%s was attached already\n", serial.c_str());
        return kSuccess;
    }

    int Unplug(const std::vector<std::string>& arguments) {
        ExpectArgumentCount(arguments, 2, 2);
        std::string serial = CheckedSerial(arguments[1]);
        bool changed = false;
        std::uint32_t mask = 0;
        ChangeDrive(serial, [&](SimDrive& drive, const jmsim::VolumeFolders& folders) {
            // During a chip reset a drive is not marked attached, yet resetStarted is not 0.
            // Unplugging it then still counts as a change, and the reset is dropped.
            changed = drive.attached || drive.resetStarted != 0;
            drive.resetStarted = 0;
            // Taken before the detach, while the drive is still as the listeners know it.
            mask = jmsim::UnitMask(drive);
            // If the volume cannot be hidden, the change is not saved and ChangeDrive throws, so
            // no removal is broadcast.
            return jmsim::DetachDrive(drive, folders) || Refuse(kFailed, "cannot hide the disk volume");
        });
        if (changed) {
            jmsim::BroadcastDeviceChange(jmsim::DeviceEvent::RemoveComplete, mask);
        }
        std::fprintf(context_.out, changed ? "unplugged %s\n" : "%s was detached already\n", serial.c_str());
        return kSuccess;
    }

    // Locking a locked drive succeeds and writes the state again; closed is then false and nothing
    // is broadcast.
    int Lock(const std::vector<std::string>& arguments) {
        ExpectArgumentCount(arguments, 2, 2);
        std::string serial = CheckedSerial(arguments[1]);
        bool closed = false;
        std::uint32_t diskMask = 0;
        ChangeDrive(serial, [&](SimDrive& drive, const jmsim::VolumeFolders& folders) {
            if (drive.passwordState == PasswordState::None) {
                return Refuse(kBadArguments, "drive " + serial + " has no password to lock with");
            }
            // Only an attached drive had a volume to lose.
            closed = drive.attached && drive.passwordState == PasswordState::Unlocked;
            // A mask for the disk unit alone, where Plug, Unplug and Remove use UnitMask.
            diskMask = jmsim::DiskUnitMask(drive);
            drive.passwordState = PasswordState::Locked;
            // SyncDiskFolder is given the drive with its new state, so the assignment above has to
            // come first.
            return jmsim::SyncDiskFolder(drive, folders) || Refuse(kFailed, "cannot hide the disk volume");
        });
        // A mask of 0 names no unit, so there would be nothing to announce.
        if (closed && diskMask != 0) {
            jmsim::BroadcastDeviceChange(jmsim::DeviceEvent::RemoveComplete, diskMask);
        }
        std::fprintf(context_.out, "locked %s\n", serial.c_str());
        return kSuccess;
    }

    int InjectFailure(const std::vector<std::string>& arguments) {
        ExpectArgumentCount(arguments, 3, 4);
        std::string serial = CheckedSerial(arguments[1]);
        const std::string& entry = arguments[2];
        // The name is checked here because the map would accept any text, and a mistyped entry
        // would just never match a call.
        if (!jmsim::IsEntryName(entry)) {
            Fail(kBadArguments, "unknown entry '" + entry + "'");
        }
        int count = arguments.size() == 4 ? ParseCount(arguments[3], "count", 1) : 1;
        ChangeDrive(serial, [&](SimDrive& drive, const jmsim::VolumeFolders&) {
            // A new count replaces the old one instead of adding to it: 5 followed by 2 leaves 2.
            drive.failures[entry] = count;
            return true;
        });
        std::fprintf(context_.out, "%s fails the next %d call(s) on %s\n", entry.c_str(), count, serial.c_str());
        return kSuccess;
    }

    int InjectDelay(const std::vector<std::string>& arguments) {
        ExpectArgumentCount(arguments, 4, 4);
        std::string serial = CheckedSerial(arguments[1]);
        const std::string& entry = arguments[2];
        if (!jmsim::IsEntryName(entry)) {
            Fail(kBadArguments, "unknown entry '" + entry + "'");
        }
        int milliseconds = ParseCount(arguments[3], "milliseconds", 0, jmsim::kMaxDelayMs);
        ChangeDrive(serial, [&](SimDrive& drive, const jmsim::VolumeFolders&) {
            // Zero removes the entry instead of storing it, so show lists no delays of 0 ms set
            // here.
            if (milliseconds == 0) {
                drive.delaysMs.erase(entry);
            } else {
                drive.delaysMs[entry] = milliseconds;
            }
            return true;
        });
        std::fprintf(context_.out, "%s answers %d ms late on %s\n", entry.c_str(), milliseconds, serial.c_str());
        return kSuccess;
    }

    // The outcome is given twice: as a word on the output and as the exit status, kSuccess or
    // kPasswordMismatch.
    int VerifyPasswordOf(const std::vector<std::string>& arguments) {
        ExpectArgumentCount(arguments, 2, 3);
        const std::string serial = CheckedSerial(arguments[1]);
        const bool fromInput = arguments.size() == 2 || arguments[2] == kStandardInputArgument ||
                               arguments[2] == "--password-stdin";
        // With no password argument a prompt makes sense only at a console. Piped input has to be
        // asked for explicitly, so a script that left out the argument gets an error instead of
        // having its input read.
        if (arguments.size() == 2 && !StandardInputIsConsole()) {
            Fail(kBadArguments, "verify needs the password: as an argument, or '-' or --password-stdin to read "
                                "it from standard input");
        }
        const SimDrive drive = ReadDrive(serial);  // an unknown drive fails before anyone types
        // Declared outside the branch because candidate is a view into it and is used until the
        // comparison is done.
        PasswordBuffer password;
        if (fromInput) {
            ObtainPassword(kStandardInputArgument, serial, password);
        }
        // The argument form compares what it was given, however long: a text the field cannot
        // hold is simply not the drive's password.
        const std::string_view candidate = fromInput ? password.view() : std::string_view(arguments[2]);
        // A drive without a password matches nothing, and its hash is then not consulted.
        bool match = drive.passwordState != PasswordState::None && jmsim::VerifyPassword(candidate, drive.password);
        std::fprintf(context_.out, "%s\n", match ? "match" : "no match");
        return match ? kSuccess : kPasswordMismatch;
    }

    int Prompt(const std::vector<std::string>& arguments) {
        ExpectArgumentCount(arguments, 3, 4);
        std::string serial = CheckedSerial(arguments[1]);
        const std::string& mode = arguments[2];
        // The value -1 marks a word that is none of the three.
        int count = mode == "off" ? 0 : mode == "on" ? 1 : mode == "twice" ? 2 : -1;
        if (count < 0) {
            Fail(kBadArguments, "prompt needs 'off', 'on' or 'twice'");
        }
        // Count and delay are stored together, so leaving out the delay sets an earlier one back
        // to 0.
        int delayMs = arguments.size() == 4 ? ParseCount(arguments[3], "milliseconds", 0) : 0;
        ChangeDrive(serial, [&](SimDrive& drive, const jmsim::VolumeFolders&) {
            drive.formatPrompts = count;
            drive.formatPromptDelayMs = delayMs;
            return true;
        });
        std::fprintf(context_.out, "%s: %d format prompt(s) %d ms after a partitioning\n", serial.c_str(), count,
                     delayMs);
        return kSuccess;
    }

    int FormatPrompt(const std::vector<std::string>& arguments) {
        ExpectArgumentCount(arguments, 4, 4);
        std::string serial = CheckedSerial(arguments[1]);
        int count = ParseCount(arguments[2], "count", 0);
        int delayMs = ParseCount(arguments[3], "milliseconds", 0);
        SimState state;
        char letter = 0;
        // An unreadable state or an unknown drive is no error here: the letter stays 0 and the
        // prompts are requested all the same.
        if (store_.Read(state)) {
            if (const SimDrive* drive = state.Find(serial)) {
                letter = drive->diskLetter;
            }
        }
        // At most two prompts are requested; a count of 5 is cut to 2.
        jmsim::ShowFormatPrompts(store_.folder(), serial, letter, count < 2 ? count : 2, delayMs);
        return kSuccess;
    }

    int Heal(const std::vector<std::string>& arguments) {
        ExpectArgumentCount(arguments, 2, 2);
        std::string serial = CheckedSerial(arguments[1]);
        // The format prompts and the reenumerate setting are left alone; each has its own command.
        ChangeDrive(serial, [&](SimDrive& drive, const jmsim::VolumeFolders&) {
            drive.failures.clear();
            drive.delaysMs.clear();
            drive.statusOverride = jmsim::StatusOverride{};
            drive.lettersWithheld = false;
            return true;
        });
        std::fprintf(context_.out, "healed %s\n", serial.c_str());
        return kSuccess;
    }

    int StatusReply(const std::vector<std::string>& arguments) {
        ExpectArgumentCount(arguments, 3, 4);
        std::string serial = CheckedSerial(arguments[1]);
        // For "off" this default value is stored as it is, the same one that Heal sets.
        jmsim::StatusOverride reply;
        if (arguments.size() == 3) {
            if (arguments[2] != "off") {
                Fail(kBadArguments, "status-reply needs two bytes or 'off'");
            }
        } else {
            // Both bytes are parsed before the update, so a malformed second byte leaves the drive
            // unchanged.
            reply = jmsim::StatusOverride{true, ParseReplyByte(arguments[2]), ParseReplyByte(arguments[3])};
        }
        ChangeDrive(serial, [&](SimDrive& drive, const jmsim::VolumeFolders&) {
            drive.statusOverride = reply;
            return true;
        });
        if (reply.active) {
            std::fprintf(context_.out, "%s answers the status query with %02X %02X\n", serial.c_str(), reply.byte1,
                         reply.byte2);
        } else {
            std::fprintf(context_.out, "%s answers the status query from its state\n", serial.c_str());
        }
        return kSuccess;
    }

    int Letters(const std::vector<std::string>& arguments) {
        ExpectArgumentCount(arguments, 3, 3);
        std::string serial = CheckedSerial(arguments[1]);
        // Both words are checked by name, since the comparison below would take a mistyped word
        // for "on".
        if (arguments[2] != "on" && arguments[2] != "off") {
            Fail(kBadArguments, "letters needs 'on' or 'off'");
        }
        // The stored flag is the opposite of the word: "letters off" sets lettersWithheld.
        bool withheld = arguments[2] == "off";
        ChangeDrive(serial, [&](SimDrive& drive, const jmsim::VolumeFolders&) {
            drive.lettersWithheld = withheld;
            return true;
        });
        std::fprintf(context_.out, withheld ? "%s withholds its letters\n" : "%s reports its letters\n",
                     serial.c_str());
        return kSuccess;
    }

    int Reenumerate(const std::vector<std::string>& arguments) {
        ExpectArgumentCount(arguments, 3, 3);
        std::string serial = CheckedSerial(arguments[1]);
        // Here a mistyped word would otherwise count as "off".
        if (arguments[2] != "on" && arguments[2] != "off") {
            Fail(kBadArguments, "reenumerate needs 'on' or 'off'");
        }
        const bool on = arguments[2] == "on";
        ChangeDrive(serial, [&](SimDrive& drive, const jmsim::VolumeFolders&) {
            drive.reenumerates = on;
            return true;
        });
        // As in Plug, either format text takes the serial as its one argument.
        std::fprintf(context_.out,
                     on ? "%s comes back under another path after each chip reset\n"
                        : "%s comes back under the same path after a chip reset\n",
                     serial.c_str());
        return kSuccess;
    }

    int Vendor(const std::vector<std::string>& arguments) {
        ExpectArgumentCount(arguments, 3, 3);
        std::string serial = CheckedSerial(arguments[1]);
        const std::string& vendor = arguments[2];
        // The same rule as for --vendor in Add, so both ways of setting the vendor accept the same
        // texts.
        if (!jmsim::IsValidText(vendor, kMaxVendorBytes)) {
            Fail(kBadArguments, "invalid vendor: at most 63 printable characters");
        }
        ChangeDrive(serial, [&](SimDrive& drive, const jmsim::VolumeFolders&) {
            drive.vendor = vendor;
            return true;
        });
        std::fprintf(context_.out, "%s now names the vendor \"%s\"\n", serial.c_str(), vendor.c_str());
        return kSuccess;
    }

    int List(const std::vector<std::string>& arguments) {
        ExpectArgumentCount(arguments, 1, 1);
        SimState state;
        if (!store_.Read(state)) {
            Fail(kFailed, "cannot read the state in " + Narrow(store_.folder()));
        }
        if (state.drives.empty()) {
            // The note goes to the error stream: a program that reads the output gets no lines for
            // an empty state, and the exit status is still success.
            std::fputs("no drives\n", context_.err);
        }
        for (const SimDrive& drive : state.drives) {
            std::fprintf(context_.out, "%s %s %s %s %s\n", drive.serial.c_str(),
                         drive.attached ? "attached" : "detached", jmsim::PasswordStateName(drive.passwordState),
                         LetterText(drive.diskLetter).c_str(), LetterText(drive.cdLetter).c_str());
        }
        return kSuccess;
    }

    // The drive of that serial as the state holds it now; fails the command when unknown.
    SimDrive ReadDrive(const std::string& serial) {
        SimState state;
        if (!store_.Read(state)) {
            Fail(kFailed, "cannot read the state in " + Narrow(store_.folder()));
        }
        const SimDrive* drive = state.Find(serial);
        if (drive == nullptr) {
            Fail(kUnknownDrive, "unknown drive " + serial);
        }
        // Returned as a copy, because the pointer leads into the local state, which ends with this
        // function.
        return *drive;
    }

    int Show(const std::vector<std::string>& arguments) {
        ExpectArgumentCount(arguments, 2, 2);
        // The values printed below come from one read of the state, so they belong together even
        // if another process changes the drive meanwhile.
        const SimDrive found = ReadDrive(CheckedSerial(arguments[1]));
        const SimDrive* drive = &found;
        std::FILE* out = context_.out;
        std::fprintf(out, "serial: %s\n", drive->serial.c_str());
        std::fprintf(out, "product: %s\nvendor: %s\nrevision: %s\n", drive->product.c_str(), drive->vendor.c_str(),
                     drive->revision.c_str());
        std::fprintf(out, "size-mb: %llu\n", static_cast<unsigned long long>(drive->sizeMb));
        // A running chip reset is mentioned only for a drive that is not attached.
        std::fprintf(out, "attached: %s\n", drive->attached ? "yes" : drive->resetStarted != 0 ? "no (chip reset)" : "no");
        std::fprintf(out, "state: %s\n", jmsim::PasswordStateName(drive->passwordState));
        std::fprintf(out, "disk: %s %s\n", LetterText(drive->diskLetter).c_str(),
                     jmsim::UnitPath(drive->serial, jmsim::Unit::Disk, drive->port).c_str());
        std::fprintf(out, "cd: %s %s\n", LetterText(drive->cdLetter).c_str(),
                     jmsim::UnitPath(drive->serial, jmsim::Unit::Cdrom, drive->port).c_str());
        // The temporary folder object and the narrow string last until the end of this statement,
        // so the pointer from c_str() is valid during the call.
        std::fprintf(out, "volumes: %s\n", Narrow(jmsim::VolumeFolders(store_.folder(), drive->serial).driveFolder()).c_str());
        std::fprintf(out, "letters: %s\n", drive->lettersWithheld ? "withheld" : "reported");
        if (drive->statusOverride.active) {
            std::fprintf(out, "status-reply: %02X %02X\n", drive->statusOverride.byte1, drive->statusOverride.byte2);
        }
        // Failures and delays take one line per entry, and no line at all when there are none.
        for (const auto& [entry, count] : drive->failures) {
            std::fprintf(out, "fail: %s %d\n", entry.c_str(), count);
        }
        for (const auto& [entry, milliseconds] : drive->delaysMs) {
            std::fprintf(out, "delay: %s %d ms\n", entry.c_str(), milliseconds);
        }
        std::fprintf(out, "file-system: %s\n", drive->fileSystem.c_str());
        std::fprintf(out, "format-prompts: %d, %d ms late\n", drive->formatPrompts, drive->formatPromptDelayMs);
        return kSuccess;
    }

    int Remove(const std::vector<std::string>& arguments) {
        ExpectArgumentCount(arguments, 2, 2);
        std::string serial = CheckedSerial(arguments[1]);
        bool known = true;
        bool wasAttached = false;
        std::uint32_t mask = 0;
        // Calls Update directly instead of ChangeDrive, because erasing needs the whole list of
        // drives and not just the one.
        bool saved = store_.Update([&](SimState& state) {
            SimDrive* drive = state.Find(serial);
            if (drive == nullptr) {
                known = false;
                return false;
            }
            // Attachment and mask are copied out before the erase, after which drive no longer
            // points to this drive.
            wasAttached = drive->attached;
            mask = jmsim::UnitMask(*drive);
            jmsim::VolumeFolders(store_.folder(), serial).Remove();
            // Find returns a pointer into the vector, so subtracting data() gives the index: 2 for
            // the third drive.
            state.drives.erase(state.drives.begin() + (drive - state.drives.data()));
            return true;
        });
        // Checked before saved, since an unknown serial makes the update return false as well.
        if (!known) {
            Fail(kUnknownDrive, "unknown drive " + serial);
        }
        if (!saved) {
            Fail(kFailed, "cannot update the state in " + Narrow(store_.folder()));
        }
        if (wasAttached) {
            jmsim::BroadcastDeviceChange(jmsim::DeviceEvent::RemoveComplete, mask);
        }
        std::fprintf(context_.out, "removed %s\n", serial.c_str());
        return kSuccess;
    }

    int StateDir(const std::vector<std::string>& arguments) {
        ExpectArgumentCount(arguments, 1, 1);
        std::fprintf(context_.out, "%s\n", Narrow(store_.folder()).c_str());
        return kSuccess;
    }

    // Held by reference, so the context has to outlive the tool, as it does in RunCommand.
    const Context& context_;
    jmsim::StateStore store_;
    // Both are set by Refuse. An empty text means that nothing was refused, so a refusal must
    // always bring a message.
    int pendingCode_ = kSuccess;
    std::string pendingError_;
};

}  // namespace

// Turns a CommandError into one line on the error stream and its code as the result. Exceptions of
// other types are not caught and reach the caller.
int RunCommand(const std::vector<std::string>& arguments, const Context& context) {
    try {
        Tool tool(context);
        return tool.Run(arguments);
    } catch (const CommandError& error) {
        std::fprintf(context.err, "bridgesim: %s\n", error.message().c_str());
        // The hint is for malformed commands only; an unknown drive or a failed save would not be
        // helped by the usage text.
        if (error.code() == kBadArguments) {
            std::fputs("run 'bridgesim help' for the commands\n", context.err);
        }
        return error.code();
    }
}

}  // namespace bridgesim
