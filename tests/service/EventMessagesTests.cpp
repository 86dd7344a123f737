// The events' message table as the build made it: the server carries, in each of the client's
// seven languages, the text of every event of the table in common/AuditEvents.h and of nothing
// else, with the table's English text and the same insertion strings in every language.

#include "TestSupport.h"
#include "base/Win32Handles.h"
#include "common/AuditEvents.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// The client's languages (English.ini ... Italy.ini) as the message table names them.
const std::map<LANGID, const char*> kLanguages = {
    {0x0409, "English"}, {0x0804, "Chinese"}, {0x0411, "Japanese"}, {0x0407, "German"},
    {0x040C, "French"},  {0x0C0A, "Spanish"}, {0x0410, "Italian"},
};

// RT_MESSAGETABLE in the wide form.
const wchar_t* const kMessageTableType = MAKEINTRESOURCEW(11);

// Mapped as a data file, the server runs none of its code and needs none of its imported
// libraries; its resources can still be read and FormatMessage accepts the handle. A failed load
// gives an empty module, which both tests assert on before they use it.
base::UniqueModule LoadServerResources() {
    const std::wstring path = testsupport::Wide(testsupport::ProgramFolder() + "VelquoraSSDServer.exe");
    return base::UniqueModule(::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
}

// The table's text with its insertion strings filled in, as FormatMessage fills them.
std::wstring Filled(std::wstring text, const std::vector<std::wstring>& inserts) {
    // The highest number goes first: from ten inserts on, "%1" would also match the start of
    // "%10". Counting down to 1 also ends the loop before the unsigned number could wrap, and with
    // no inserts the text comes back as it was.
    for (std::size_t number = inserts.size(); number >= 1; --number) {
        const std::wstring mark = L"%" + std::to_wstring(number);
        for (std::size_t at = text.find(mark); at != std::wstring::npos; at = text.find(mark, at)) {
            text.replace(at, mark.size(), inserts[number - 1]);
            // Goes on behind the text just put in, so an insert that holds its own mark cannot
            // keep the loop running for ever.
            at += inserts[number - 1].size();
        }
    }
    return text;
}

// The insertion strings a text uses.
std::set<std::wstring> InsertsOf(const std::wstring& text) {
    // A set, so order and repetition are lost on purpose: "%2 by %1, %1" and "%1 by %2" both give
    // {"%1", "%2"}. A translation may place its inserts where its grammar wants them.
    std::set<std::wstring> used;
    // The test for npos stands before at + 1, which would otherwise wrap to 0; a percent sign at
    // the very end has no digit behind it and ends the search.
    for (std::size_t at = text.find(L'%'); at != std::wstring::npos && at + 1 < text.size(); at = text.find(L'%', at + 1)) {
        if (text[at + 1] >= L'1' && text[at + 1] <= L'9') used.insert(text.substr(at, 2));
    }
    return used;
}

BOOL CALLBACK CollectLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR found) {
    reinterpret_cast<std::set<LANGID>*>(found)->insert(language);
    // TRUE asks for the next language; FALSE would end the enumeration after the first.
    return TRUE;
}

// Every entry of one language's message table: id -> text.
std::map<DWORD, std::wstring> ReadMessageTable(HMODULE module, LANGID language) {
    std::map<DWORD, std::wstring> entries;
    HRSRC resource = ::FindResourceExW(module, kMessageTableType, MAKEINTRESOURCEW(1), language);
    // A missing table gives an empty map, not a failure here; the caller's comparison of ids
    // reports it under the language's name.
    if (resource == nullptr) return entries;
    const auto* data = static_cast<const BYTE*>(::LockResource(::LoadResource(module, resource)));
    if (data == nullptr) return entries;
    // The data belongs to the loaded module and is not freed here. The texts are copied out, so
    // the map may outlive the module.
    const auto* table = reinterpret_cast<const MESSAGE_RESOURCE_DATA*>(data);
    for (DWORD block = 0; block < table->NumberOfBlocks; ++block) {
        const MESSAGE_RESOURCE_BLOCK& range = table->Blocks[block];
        // The offset counts from the start of the whole resource, not from this block.
        const BYTE* entry = data + range.OffsetToEntries;
        // A block covers consecutive ids with both ends included: LowId 5 and HighId 7 stand for
        // three entries, one behind the other.
        for (DWORD id = range.LowId; id <= range.HighId; ++id) {
            const auto* message = reinterpret_cast<const MESSAGE_RESOURCE_ENTRY*>(entry);
            // The text is read as wide characters below, which holds only for an entry with the
            // Unicode flag.
            EXPECT_EQ(message->Flags & 1, 1) << "a Unicode entry, id " << id;
            // Length is the whole entry in bytes, with the two WORDs Length and Flags before the
            // text: an entry of 24 bytes holds (24 - 4) / 2 = 10 characters.
            std::wstring text(reinterpret_cast<const wchar_t*>(message->Text),
                              (message->Length - 4) / sizeof(wchar_t));
            // Entries end in a line break and are padded with NULs. The explicit count of 3 keeps
            // the NUL in the set, where a plain literal would end before it. If nothing else is
            // left, npos + 1 is 0 and the whole text goes.
            text.erase(text.find_last_not_of(std::wstring(L"\r\n\0", 3)) + 1);
            entries[id] = text;
            entry += message->Length;
        }
    }
    return entries;
}

TEST(EventMessages, EveryEventFormatsToTheTablesEnglishTextFromTheBuiltServer) {
    const base::UniqueModule module = LoadServerResources();
    ASSERT_TRUE(module) << ::GetLastError();
    // No insert holds a percent sign, so a later pass of Filled finds no mark inside text put in
    // by an earlier one.
    const std::vector<std::wstring> inserts = {L"VQKEY0001", L"HOST\\person", L"vqssd.exe", L"C:\\detail"};
    // FormatMessage takes the inserts as an array of pointers; they point into the strings of
    // `inserts`, which must stay unchanged while the loop runs.
    const DWORD_PTR arguments[] = {reinterpret_cast<DWORD_PTR>(inserts[0].c_str()), reinterpret_cast<DWORD_PTR>(inserts[1].c_str()),
                                   reinterpret_cast<DWORD_PTR>(inserts[2].c_str()), reinterpret_cast<DWORD_PTR>(inserts[3].c_str())};
    std::set<DWORD> ids;
    for (const audit::EventDefinition& event : audit::kEvents) {
        SCOPED_TRACE(event.name);
        EXPECT_TRUE(ids.insert(static_cast<DWORD>(event.id)).second) << "an id given twice";
        // The top two bits of a message id are its severity: 0xC0000001 >> 30 is 3, an error; 2 is
        // a warning and 1 is informational.
        const DWORD severity = static_cast<DWORD>(event.id) >> 30;
        const DWORD expected = event.type == EVENTLOG_ERROR_TYPE ? 3 : event.type == EVENTLOG_WARNING_TYPE ? 2 : 1;
        EXPECT_EQ(severity, expected) << "the id's severity is the event's type";

        wchar_t text[1024] = {};
        ::SetLastError(0xdeadbeef);
        // Without the flag for the system's messages, an id missing from the server's table fails
        // instead of being answered from Windows' own texts. With the argument array flag the last
        // parameter is read as an array, hence the cast.
        const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ARGUMENT_ARRAY, module.get(),
                                              static_cast<DWORD>(event.id), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                                              text, ARRAYSIZE(text), reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(arguments)));
        ASSERT_NE(length, 0u) << ::GetLastError();
        // The built message ends in a line break that the table's text does not have, so it is
        // added to the expected side.
        EXPECT_EQ(std::wstring(text, length), Filled(event.text, inserts) + L"\r\n");
        // %4, the detail, is not asked for: an event may do without it.
        EXPECT_TRUE(InsertsOf(event.text).count(L"%1") && InsertsOf(event.text).count(L"%2") &&
                    InsertsOf(event.text).count(L"%3"))
            << "every event names what it is about, the account and the program";
    }
}

TEST(EventMessages, EachOfTheSevenLanguagesHoldsExactlyTheTablesEventsWithTheirInserts) {
    const base::UniqueModule module = LoadServerResources();
    ASSERT_TRUE(module) << ::GetLastError();
    std::set<LANGID> languages;
    ASSERT_TRUE(::EnumResourceLanguagesW(module.get(), kMessageTableType, MAKEINTRESOURCEW(1), &CollectLanguage,
                                         reinterpret_cast<LONG_PTR>(&languages)));
    std::set<LANGID> expected;
    for (const auto& [language, name] : kLanguages) expected.insert(language);
    // Comparing whole sets finds a language too many as well as one missing.
    EXPECT_EQ(languages, expected);

    std::set<DWORD> tableIds;
    for (const audit::EventDefinition& event : audit::kEvents) tableIds.insert(static_cast<DWORD>(event.id));
    for (const auto& [language, name] : kLanguages) {
        SCOPED_TRACE(name);
        const std::map<DWORD, std::wstring> entries = ReadMessageTable(module.get(), language);
        std::set<DWORD> ids;
        for (const auto& [id, text] : entries) ids.insert(id);
        EXPECT_EQ(ids, tableIds) << "the message table holds the table's ids and no other";
        for (const audit::EventDefinition& event : audit::kEvents) {
            const auto entry = entries.find(static_cast<DWORD>(event.id));
            // A missing id has already failed the comparison of the sets above; going on keeps the
            // end iterator from being read.
            if (entry == entries.end()) continue;
            EXPECT_FALSE(entry->second.empty()) << event.name;
            EXPECT_EQ(InsertsOf(entry->second), InsertsOf(event.text)) << event.name;
            // The table holds English text alone, so the other languages are held to their ids,
            // their inserts and to not being empty.
            if (language == 0x0409) {
                EXPECT_EQ(entry->second, event.text) << event.name;
            }
        }
    }
}

}  // namespace
