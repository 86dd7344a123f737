#pragma once
// The JSON form the tool prints for scripts: an object written field by field, in a fixed order.
// What it writes is ASCII whatever the texts hold: every other character is a \u escape, so a
// script reads the same bytes in any code page.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class JsonObject {
public:
    JsonObject& String(std::string_view name, std::string_view value);
    JsonObject& Text(std::string_view name, std::wstring_view value);  // a text of the system's (a label)
    JsonObject& Number(std::string_view name, std::int64_t value);
    JsonObject& Null(std::string_view name);
    JsonObject& Bool(std::string_view name, bool value);
    JsonObject& Raw(std::string_view name, std::string_view json);  // an object or array already written
    JsonObject& Strings(std::string_view name, const std::vector<std::string>& values);
    // The other object's fields after these.
    JsonObject& Fields(const JsonObject& other);
    [[nodiscard]] std::string Text() const { return "{" + fields_ + "}"; }

private:
    void Name(std::string_view name);
    std::string fields_;
};

// A JSON string of ASCII text: quoted, with quotes, backslashes and control characters escaped
// (and any byte beyond ASCII, taken as one character of its own).
[[nodiscard]] std::string JsonString(std::string_view text);
// A JSON string of any text: every character beyond ASCII escaped by its UTF-16 units.
[[nodiscard]] std::string JsonString(std::wstring_view text);
// A JSON array of values already written.
[[nodiscard]] std::string JsonList(const std::vector<std::string>& values);
