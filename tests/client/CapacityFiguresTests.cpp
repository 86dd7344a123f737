// Size texts, capacity captions, fill values, the listing rule and text conversions.

#include "client/drives/CapacityFigures.h"
#include "client/drives/SizeText.h"
#include "client/drives/TextConversion.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>

namespace {

// Checks the pure helpers behind the client's drive display, mostly by running tables of inputs
// through one function and comparing each row with its expected result. The tests share no state
// and need no drive or window, so they can run in any order. Rows use EXPECT, so one mismatch does
// not hide the rows after it. Only the conversion test depends on the machine, because its
// expected bytes follow the system's ANSI code page.
TEST(FormatSizeTest, Boundaries) {
    struct Case {
        std::int64_t bytes;
        const wchar_t* text;
    };
    // A unit takes over only above its power of 1024, not at it: 1048576 is still 1024.00KB, and
    // 1048577 becomes 1.00MB. Two decimals are rounded, so 1048575 / 1024 = 1023.999 also reads
    // 1024.00KB. Up to 1024 bytes, and for negative sizes, the text is 0.00 without a unit.
    const Case cases[] = {
        {0, L"0.00"},
        {1, L"0.00"},
        {1024, L"0.00"},
        {1025, L"1.00KB"},
        {1536, L"1.50KB"},
        {1048575, L"1024.00KB"},
        {1048576, L"1024.00KB"},
        {1048577, L"1.00MB"},
        {52428800, L"50.00MB"},
        {1073741823, L"1024.00MB"},
        {1073741824, L"1024.00MB"},
        {1073741825, L"1.00GB"},
        {500107862016, L"465.76GB"},
        {1000204886016, L"931.51GB"},
        {-5, L"0.00"},
        {INT64_MAX, L"8589934592.00GB"},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(FormatSize(item.bytes).str(), item.text) << item.bytes;
    }
}

TEST(CapacityCaptionsTest, FormatsPerLanguage) {
    const std::int64_t total = 500107862016;  // 465.76 units of 2^30
    const std::int64_t free = 107374182400;   // 100.00
    struct Case {
        UiLanguage language;
        const wchar_t* total;
        const wchar_t* used;
        const wchar_t* free;
    };
    // The used figure is total minus free: 500107862016 - 107374182400 = 392733679616 bytes, or
    // 365.76 units of 2^30. The last row passes a language value of 7 and expects the English
    // wording.
    const Case cases[] = {
        {UiLanguage::English, L"Total 465.76GB", L"365.76GB Occupied", L"100.00GB Available"},
        {UiLanguage::Chinese, L"总计 465.76GB", L"已用 365.76GB", L"可用 100.00GB"},
        {UiLanguage::Japanese, L"全容量 465.76GB", L"使用済み 365.76GB", L"空容量 100.00GB"},
        {UiLanguage::German, L"Gesamt 465.76GB", L"365.76GB Belegt", L"100.00GB Verfügbar"},
        {UiLanguage::French, L"Total 465.76GB", L"365.76GB occupés", L"100.00GB disponibles"},
        {UiLanguage::Spanish, L"Total 465.76GB", L"365.76GB Ocupado", L"100.00GB Disponible"},
        {UiLanguage::Italian, L"Total 465.76GB", L"365.76GB occupati", L"100.00GB disponibili"},
        {static_cast<UiLanguage>(7), L"Total 465.76GB", L"365.76GB Occupied", L"100.00GB Available"},
    };
    for (const Case& item : cases) {
        CapacityCaptions captions = MakeCapacityCaptions(item.language, total, free);
        EXPECT_EQ(captions.total, item.total);
        EXPECT_EQ(captions.used, item.used);
        EXPECT_EQ(captions.free, item.free);
    }
    // A completely full volume of 931.51 units, in German.
    EXPECT_EQ(MakeCapacityCaptions(UiLanguage::German, 1000204886016, 0).used, L"931.51GB Belegt");
}

TEST(FillValueTest, TruncatesAndClamps) {
    struct Case {
        std::int64_t total;
        std::int64_t free;
        int value;
    };
    // The result is the used share in percent, cut to a whole number and held within 5 to 95. The
    // 93.9 % row is the one that tells truncation from rounding, since the clamp or the value
    // itself hides the difference elsewhere. A total of 0 must give 5 without a division by zero.
    const Case cases[] = {
        {1000, 1000, 5},      // empty volume: 5, not 0
        {1000, 0, 95},        // full volume: 95, not 100
        {1000, 500, 50},      // half full
        {1000, 951, 5},       // 4.9 %
        {1000, 949, 5},       // 5.1 % truncates to 5
        {1000, 939, 6},       // 6.1 %
        {1000, 41, 95},       // 95.9 % truncates to 95
        {1000, 61, 93},       // 93.9 % truncates to 93
        {52428800, 26214400, 50},
        {0, 0, 5},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(FillValue(item.total, item.free), item.value) << item.total << " " << item.free;
    }
}

TEST(ListingRuleTest, ShortTailAndFiftyMebibytes) {
    struct Case {
        bool shortTail;
        bool locked;
        std::int64_t total;
        bool listed;
    };
    // A short tail is required in every case; with it, a record is listed if it is locked,
    // whatever its size, or if its total reaches 52428800 bytes (50 * 1024 * 1024).
    const Case cases[] = {
        {true, false, 52428800, true},  {true, false, 52428799, false}, {true, true, 52428799, true},
        {true, true, 0, true},          {false, true, 52428800, false}, {false, false, 1000000000, false},
        {true, false, -1, false},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(IsRecordListed(item.shortTail, item.locked, item.total), item.listed)
            << item.shortTail << item.locked << " " << item.total;
    }
}

TEST(LetterCopyTest, KeepsAtMostFiveCharacters) {
    EXPECT_EQ(LetterCopy("E"), "E");
    EXPECT_EQ(LetterCopy("EF"), "EF");
    EXPECT_EQ(LetterCopy("EFGHI"), "EFGHI");
    EXPECT_EQ(LetterCopy("EFGHIJKLMNOP"), "EFGHI");
    EXPECT_EQ(LetterCopy(""), "");
    // The explicit length keeps the embedded NUL in the argument; the copy ends there, although
    // five characters are not yet reached.
    EXPECT_EQ(LetterCopy(std::string("E\0F", 3)), "E");
}

TEST(TextConversionTest, RoundTripsInTheAnsiCodePage) {
    EXPECT_EQ(ToWide("VELQUORA SSD"), L"VELQUORA SSD");
    EXPECT_EQ(ToNarrow(L"Passw0rd"), "Passw0rd");
    EXPECT_EQ(ToWide(""), L"");
    EXPECT_EQ(ToNarrow(L""), "");
    EXPECT_EQ(ToWide(std::string("AB\0CD", 5)), L"AB");
    EXPECT_EQ(ToNarrow(std::wstring(L"AB\0CD", 5)), "AB");
    // Bytes above 0x7F mean different characters in each code page, so these pairs are compared
    // only under 1252 or 936.
    UINT codePage = ::GetACP();
    if (codePage == 1252) {
        EXPECT_EQ(ToWide("Ger\xE4t"), L"Gerät");
        EXPECT_EQ(ToNarrow(L"Gerät"), "Ger\xE4t");
    } else if (codePage == 936) {
        EXPECT_EQ(ToWide("\xBD\xE2\xCB\xF8"), L"解锁");
        EXPECT_EQ(ToNarrow(L"解锁"), "\xBD\xE2\xCB\xF8");
    }
    // A character the code page lacks comes out as the system's default character.
    std::string narrow = ToNarrow(L"\x4E00\x0410");
    // The exact bytes vary by machine: 936 can encode both characters, 1252 neither.
    EXPECT_FALSE(narrow.empty());
}

}  // namespace
