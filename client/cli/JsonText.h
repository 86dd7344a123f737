#pragma once
// The JSON form the tool prints for scripts: an object written field by field, in a fixed order.
// Every value the tool writes is ASCII (names, identity keys, letters, numbers); wide text (a
// program's file name) is written with \u escapes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class JsonObject {
public:
    JsonObject& String(std::string_view name, std::string_view value);
    JsonObject& Number(std::string_view name, std::int64_t value);
    JsonObject& Null(std::string_view name);
    JsonObject& Bool(std::string_view name, bool value);
    JsonObject& Raw(std::string_view name, std::string_view json);  // an object or array already written
    JsonObject& Strings(std::string_view name, const std::vector<std::string>& values);
    JsonObject& WideString(std::string_view name, std::wstring_view value);
    // The other object's fields after these.
    JsonObject& Fields(const JsonObject& other);
    [[nodiscard]] bool Empty() const noexcept { return fields_.empty(); }
    [[nodiscard]] std::string Text() const { return "{" + fields_ + "}"; }

private:
    void Name(std::string_view name);
    std::string fields_;
};

// A JSON string: quoted, with quotes, backslashes and control characters escaped.
[[nodiscard]] std::string JsonString(std::string_view text);
// A JSON string of wide text: every character outside printable ASCII as \uXXXX (UTF-16).
[[nodiscard]] std::string JsonWideString(std::wstring_view text);
