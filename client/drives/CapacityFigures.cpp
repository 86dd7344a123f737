/*
 * Turns a volume's byte counts into what the capacity view shows: three captions in the user's
 * language and a bar percentage. Each caption comes from the language's format with the FormatSize
 * text put in place of its marker, and used space is derived as total minus free. The listing test
 * and the letter copy stand apart from this and share no state with it.
 */
#include "client/drives/CapacityFigures.h"

#include "client/drives/SizeText.h"

namespace {

struct CaptionFormats {
    const wchar_t* total;
    const wchar_t* used;
    const wchar_t* free;
};

CaptionFormats FormatsFor(UiLanguage language) noexcept {
    switch (language) {
        case UiLanguage::Chinese: return {L"总计 %s", L"已用 %s", L"可用 %s"};
        case UiLanguage::Japanese: return {L"全容量 %s", L"使用済み %s", L"空容量 %s"};
        case UiLanguage::German: return {L"Gesamt %s", L"%s Belegt", L"%s Verfügbar"};
        case UiLanguage::French: return {L"Total %s", L"%s occupés", L"%s disponibles"};
        case UiLanguage::Spanish: return {L"Total %s", L"%s Ocupado", L"%s Disponible"};
        case UiLanguage::Italian: return {L"Total %s", L"%s occupati", L"%s disponibili"};
        case UiLanguage::English: break;
    }
    // English leaves the switch by break, so a value outside the enumeration gets these texts too.
    return {L"Total %s", L"%s Occupied", L"%s Available"};
}

// Plain text replacement, not printf: the first marker is replaced wherever the language puts it,
// and a format without one comes back unchanged.
std::wstring Fill(const wchar_t* format, const std::wstring& value) {
    std::wstring text(format);
    std::size_t place = text.find(L"%s");
    if (place != std::wstring::npos) {
        text.replace(place, 2, value);
    }
    return text;
}

}  // namespace

CapacityCaptions MakeCapacityCaptions(UiLanguage language, std::int64_t totalBytes, std::int64_t freeBytes) {
    CaptionFormats formats = FormatsFor(language);
    return {Fill(formats.total, FormatSize(totalBytes).str()), Fill(formats.used, FormatSize(totalBytes - freeBytes).str()),
            Fill(formats.free, FormatSize(freeBytes).str())};
}

int FillValue(std::int64_t totalBytes, std::int64_t freeBytes) noexcept {
    // Keeps the division below away from zero; such a total gives the lower bound.
    if (totalBytes <= 0) {
        return 5;
    }
    double used = static_cast<double>(totalBytes - freeBytes);
    // Total 1000 and free 250 give 750 / 1000 * 100 = 75; a full volume gives 100 and is cut to 95
    // below.
    int value = static_cast<int>(used / static_cast<double>(totalBytes) * 100.0);
    if (value < 5) {
        return 5;
    }
    if (value > 95) {
        return 95;
    }
    return value;
}

bool IsRecordListed(bool shortTail, bool driveLocked, std::int64_t totalBytes) noexcept {
    return shortTail && (driveLocked || totalBytes >= kMinimumListedBytes);
}

std::string LetterCopy(const std::string& letters) {
    // Without a zero character find returns npos, and substr then takes the whole text.
    std::string copy = letters.substr(0, letters.find('\0'));
    if (copy.size() > kMaximumLetterCharacters) {
        copy.resize(kMaximumLetterCharacters);
    }
    return copy;
}
