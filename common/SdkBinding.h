#pragma once
// Binding of the drive-bridge SDK into one process-wide table of entry points.

#include "common/ProgramFolder.h"

#include <JMUsbDll.h>
#include <windows.h>

#include <string>
#include <type_traits>
#include <vector>

namespace sdk {

#define JMUSB_DECLARE_POINTER_TYPE(group, optional, ReturnType, Name, Parameters) \
    using Name##Entry = ReturnType(JMUSB_API*) Parameters;
JMUSB_SDK_ENTRIES(JMUSB_DECLARE_POINTER_TYPE)
#undef JMUSB_DECLARE_POINTER_TYPE

// An entry the library may lack. It cannot be called directly: the caller must ask for it
// and handle its absence.
template <typename Function>
class OptionalEntry {
public:
    OptionalEntry() = default;
    explicit OptionalEntry(Function function) : function_(function) {}
    [[nodiscard]] Function get() const noexcept { return function_; }

private:
    Function function_ = nullptr;
};

// A required entry: present whenever the table it belongs to is published as bound.
template <typename Function>
class RequiredEntry {
public:
    RequiredEntry() = default;
    explicit RequiredEntry(Function function) : function_(function) {}
    template <typename... Arguments>
    auto operator()(Arguments... arguments) const {
        return function_(arguments...);
    }

private:
    Function function_ = nullptr;
};

template <bool Optional, typename Function>
using EntryFor = std::conditional_t<Optional, OptionalEntry<Function>, RequiredEntry<Function>>;

struct EntryTable {
#define JMUSB_DECLARE_TABLE_FIELD(group, optional, ReturnType, Name, Parameters) \
    EntryFor<optional, Name##Entry> Name;
    JMUSB_SDK_ENTRIES(JMUSB_DECLARE_TABLE_FIELD)
#undef JMUSB_DECLARE_TABLE_FIELD
};

// Where the library comes from and how its names resolve: the real loader, or a test's stand-in.
class LibrarySource {
public:
    virtual ~LibrarySource() = default;
    // Returns a module the caller owns (one reference), or null when there is none.
    virtual HMODULE Load() = 0;
    virtual FARPROC Resolve(HMODULE module, const char* name) = 0;
};

// The real source: the module "JMUsbDll" if the process has loaded it, else "JMUsbDll.dll" from
// the program's own folder, else from System32; never from the current folder or PATH, since the
// programs run elevated. A program that runs from the suite's program folder takes the library
// from there only while that folder is ours (common/ProgramFolder.h), since LocalSystem loads it.
// A program elsewhere (the client or the tool on a drive's CD unit, or copied anywhere) takes the
// library beside it only when its SHA-256 is on the accepted list (common/BridgeDigests.h): anyone
// can put a library beside a genuine program on a drive they hand out. The file is held, with
// read sharing only, from its check until it is mapped, so what is loaded is what was checked.
class SystemLibrarySource final : public LibrarySource {
public:
    SystemLibrarySource();
    // For tests: the program runs from `ownFolder`, `programFolder` stands for the suite's
    // program folder, `reader` reads owners and rights, and `acceptedDigests` (SHA-256, lower-case
    // hexadecimal) stand for the accepted list. Both folders without a trailing backslash.
    SystemLibrarySource(std::wstring ownFolder, std::wstring programFolder, base::SecurityReader& reader,
                        std::vector<std::string> acceptedDigests);

    HMODULE Load() override;
    FARPROC Resolve(HMODULE module, const char* name) override;

private:
    [[nodiscard]] bool IsProgramFolder(const std::wstring& folder) const;
    [[nodiscard]] bool ProgramFolderIsOurs();
    [[nodiscard]] HMODULE LoadAcceptedFrom(const std::wstring& folder) const;

    std::wstring ownFolder_;  // empty: the running program's folder
    std::wstring programFolder_ = program_folder::ProgramFolder();
    base::SecurityReader* reader_ = nullptr;  // null: the system's
    std::vector<std::string> acceptedDigests_;
};

// Resolves every entry group by group, in order. Returns the number of the first group with a
// missing required entry, or 0 when every required entry was found; `table` is filled either way
// but must only be used when the result is 0.
[[nodiscard]] int ResolveEntries(LibrarySource& source, HMODULE module, EntryTable& table);

// The process-wide table; null while no binding succeeded.
[[nodiscard]] const EntryTable* BoundEntries() noexcept;

// Loads the library and resolves its entries into the process-wide table. Returns the module
// (owned by the caller), or null when the library is missing or a required entry is absent.
[[nodiscard]] HMODULE BindSdk(LibrarySource& source);
[[nodiscard]] HMODULE BindSdk();

// Forgets the process-wide table; the owner of the module calls it before unloading.
void UnbindSdk() noexcept;

}  // namespace sdk
