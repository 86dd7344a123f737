/*
 * Formats a byte count with two decimals in the largest unit it exceeds and returns it as the UI
 * library's string.
 */
#include "client/drives/SizeText.h"

#include <cmath>
#include <cstdio>
#include <string>

DuiLib::CDuiString FormatSize(std::int64_t bytes) {
    double count = static_cast<double>(bytes);
    double value = 0.0;
    const char* unit = "";
    // Exactly 1073741824 bytes still gives "1024.00MB"; the gigabyte branch starts one byte later.
    if (count > 1073741824.0) {
        value = std::ldexp(count, -30);
        unit = "GB";
    } else if (count > 1048576.0) {
        value = std::ldexp(count, -20);
        unit = "MB";
    } else if (count > 1024.0) {
        value = std::ldexp(count, -10);
        unit = "KB";
    }
    char text[64] = {};
    std::snprintf(text, sizeof text, "%.2f%s", value, unit);
    return DuiLib::CDuiString(std::wstring(text, text + std::char_traits<char>::length(text)));
}
