#include "client/cli/JsonText.h"

#include <cstdio>

std::string JsonString(std::string_view text) {
    std::string quoted;
    quoted += '"';
    for (char character : text) {
        const auto byte = static_cast<unsigned char>(character);
        if (character == '"' || character == '\\') {
            quoted += '\\';
            quoted += character;
        } else if (byte < 0x20 || byte >= 0x7F) {
            char escaped[8] = {};
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            quoted += escaped;
        } else {
            quoted += character;
        }
    }
    quoted += '"';
    return quoted;
}

std::string JsonString(std::wstring_view text) {
    std::string quoted;
    quoted += '"';
    for (wchar_t character : text) {
        if (character == L'"' || character == L'\\') {
            quoted += '\\';
            quoted += static_cast<char>(character);
        } else if (character < 0x20 || character >= 0x7F) {
            char escaped[8] = {};
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(character));
            quoted += escaped;
        } else {
            quoted += static_cast<char>(character);
        }
    }
    quoted += '"';
    return quoted;
}

std::string JsonList(const std::vector<std::string>& values) {
    std::string list = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i != 0) {
            list += ',';
        }
        list += values[i];
    }
    list += ']';
    return list;
}

void JsonObject::Name(std::string_view name) {
    if (!fields_.empty()) {
        fields_ += ',';
    }
    fields_ += JsonString(name);
    fields_ += ':';
}

JsonObject& JsonObject::String(std::string_view name, std::string_view value) {
    Name(name);
    fields_ += JsonString(value);
    return *this;
}

JsonObject& JsonObject::Text(std::string_view name, std::wstring_view value) {
    Name(name);
    fields_ += JsonString(value);
    return *this;
}

JsonObject& JsonObject::Number(std::string_view name, std::int64_t value) {
    Name(name);
    fields_ += std::to_string(value);
    return *this;
}

JsonObject& JsonObject::Null(std::string_view name) {
    Name(name);
    fields_ += "null";
    return *this;
}

JsonObject& JsonObject::Bool(std::string_view name, bool value) {
    Name(name);
    fields_ += value ? "true" : "false";
    return *this;
}

// The value is appended unquoted and unchecked, so the caller must pass complete, valid JSON or
// the whole object becomes unreadable.
JsonObject& JsonObject::Raw(std::string_view name, std::string_view json) {
    Name(name);
    fields_ += json;
    return *this;
}

JsonObject& JsonObject::Strings(std::string_view name, const std::vector<std::string>& values) {
    Name(name);
    fields_ += '[';
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i != 0) {
            fields_ += ',';
        }
        fields_ += JsonString(values[i]);
    }
    fields_ += ']';
    return *this;
}

JsonObject& JsonObject::Fields(const JsonObject& other) {
    if (!other.fields_.empty()) {
        if (!fields_.empty()) {
            fields_ += ',';
        }
        fields_ += other.fields_;
    }
    return *this;
}
