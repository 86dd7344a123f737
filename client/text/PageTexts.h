#pragma once
// Which language text goes where on each page of the main window.

#include <cstddef>
#include <span>

enum class TextProperty {
    Text,     // the control's visible text
    Tip,      // the grey hint of an empty edit field
    Emptied,  // no key: the control's text is emptied
};

struct PageTextRow {
    const wchar_t* control;  // control name; "No_FindDevice" is the window's notice label
    const wchar_t* key;      // language key, null for an emptied text
    TextProperty property;
};

inline constexpr unsigned kPageCount = 8;

// The rows of page `page`, in the order they are applied; empty for a page beyond 7.
// Page 1's two password edits are emptied by the page's own work, after the capacity view.
[[nodiscard]] std::span<const PageTextRow> PageTextRows(unsigned page) noexcept;
