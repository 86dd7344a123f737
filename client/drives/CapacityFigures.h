#pragma once
// The capacity view's rules, apart from any window: captions, fill value, listing test.

#include "client/text/UiLanguage.h"

#include <cstdint>
#include <string>

// Volumes below 50 MiB are not listed (unless the drive is locked) and get no capacity view.
inline constexpr std::int64_t kMinimumListedBytes = 52428800;

struct CapacityCaptions {
    std::wstring total;
    std::wstring used;
    std::wstring free;
};

// The three captions of a language, each filled with the FormatSize text of its figure.
[[nodiscard]] CapacityCaptions MakeCapacityCaptions(UiLanguage language, std::int64_t totalBytes,
                                                    std::int64_t freeBytes);

// Used share of the volume in percent, truncated toward zero and kept within 5..95.
// Meaningful for totals of at least kMinimumListedBytes.
[[nodiscard]] int FillValue(std::int64_t totalBytes, std::int64_t freeBytes) noexcept;

// Whether a record gets a row in the drive list.
[[nodiscard]] bool IsRecordListed(bool shortTail, bool driveLocked, std::int64_t totalBytes) noexcept;

// The drive-letter text as the list works on it: at most five characters, so that "%s:\" fits
// in eight bytes.
inline constexpr std::size_t kMaximumLetterCharacters = 5;
[[nodiscard]] std::string LetterCopy(const std::string& letters);
