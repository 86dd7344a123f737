/*
 * Wraps std::wstring so that text can be passed to and from Windows calls without checks for null.
 * The constructors, appends and comparisons treat a null pointer as empty text, and a conversion
 * to LPCWSTR lets an object stand where a plain pointer is expected.
 */
#pragma once
// A small value-type wide string used across the toolkit's interface.

#include <windows.h>

#include <string>

namespace DuiLib {

// Owns its characters; copies are independent of each other.
class CDuiString {
public:
    CDuiString() = default;
    CDuiString(LPCWSTR text) : text_(text != nullptr ? text : L"") {}
    CDuiString(const std::wstring& text) : text_(text) {}
    // Copies exactly `length` characters, embedded zeros included. The length must not be negative
    // and that many characters must be readable.
    CDuiString(LPCWSTR text, int length) : text_(text != nullptr ? std::wstring(text, static_cast<size_t>(length)) : std::wstring()) {}

    // The pointer is valid only until the string is changed or destroyed.
    LPCWSTR GetData() const { return text_.c_str(); }
    operator LPCWSTR() const { return text_.c_str(); }
    // Counts UTF-16 units, so a character outside the basic plane counts as two.
    int GetLength() const { return static_cast<int>(text_.size()); }
    bool IsEmpty() const { return text_.empty(); }
    // Resets the length without overwriting the characters; Wipe is the one for secrets.
    void Empty() { text_.clear(); }
    // Empties the text after overwriting it where it lies (a password leaves no copy behind).
    void Wipe() {
        ::SecureZeroMemory(text_.data(), text_.size() * sizeof(wchar_t));
        // Has to come after the overwrite, which takes its byte count from size().
        text_.clear();
    }
    const std::wstring& str() const { return text_; }

    CDuiString& operator+=(LPCWSTR text) {
        if (text != nullptr) {
            text_ += text;
        }
        return *this;
    }
    CDuiString& operator+=(const CDuiString& text) {
        text_ += text.text_;
        return *this;
    }
    CDuiString& operator+=(wchar_t ch) {
        text_ += ch;
        return *this;
    }

    // Exact, case-sensitive comparison in which null equals empty text.
    bool operator==(LPCWSTR text) const { return text_ == (text != nullptr ? text : L""); }
    bool operator!=(LPCWSTR text) const { return !(*this == text); }
    bool operator==(const CDuiString& other) const { return text_ == other.text_; }
    bool operator!=(const CDuiString& other) const { return text_ != other.text_; }
    // Orders by character code, not by the user's language.
    bool operator<(const CDuiString& other) const { return text_ < other.text_; }

    // Case-insensitive comparison (ordinal, as file and class names compare).
    int CompareNoCase(LPCWSTR text) const { return ::lstrcmpiW(text_.c_str(), text != nullptr ? text : L""); }

    friend CDuiString operator+(const CDuiString& left, const CDuiString& right) {
        return CDuiString(left.text_ + right.text_);
    }
    friend CDuiString operator+(const CDuiString& left, LPCWSTR right) {
        CDuiString result(left);
        result += right;
        return result;
    }
    friend CDuiString operator+(LPCWSTR left, const CDuiString& right) {
        CDuiString result(left);
        result += right;
        return result;
    }

private:
    std::wstring text_;
};

}  // namespace DuiLib
