// Password texts: the input filter, and the conversion into the narrow field that reaches the
// drive, in Western and East Asian code pages.

#include "client/operations/PasswordText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Writes into the text's own buffer and then declares the length. The value must fit the capacity,
// as nothing here checks it. Clearing first keeps the end of a longer earlier value from staying
// behind a shorter one.
void Fill(SecretText& text, const std::wstring& value) {
    text.Clear();
    std::wmemcpy(text.buffer(), value.data(), value.size());
    text.SetLength(value.size());
}

TEST(PasswordFilterTest, KeepsDigitsLettersAndEverythingFromU0100) {
    struct Case {
        std::wstring typed;
        std::wstring kept;
    };
    // Below U+0100 only plain digits and letters stay. The case with U+00FF and U+0100 tests both
    // sides of that border.
    const Case cases[] = {
        {L"abc123XYZ", L"abc123XYZ"},
        {L"ab#c", L"abc"},
        {L"a##b", L"ab"},
        {L"#", L""},
        {L"pass word", L"password"},
        {L"p\u00e9~t", L"pt"},                 // e with acute accent and the tilde go
        {L"\u00ff\u0100\u4e2d", L"\u0100\u4e2d"},  // U+00FF goes, U+0100 and a CJK ideograph stay
        {L"a\u0007\tb\r\n", L"ab"},            // control characters
        {L"!\"$%&'()*+,-./:;<=>?@[\\]^_`{|}", L""},
        {L"\u0080\u00a0\u00bfZ", L"Z"},
        {L"\u3042\u30a2\uac00", L"\u3042\u30a2\uac00"},
    };
    for (const Case& item : cases) {
        SecretText text;
        Fill(text, item.typed);
        const bool cut = FilterPasswordText(text);
        // Reading through c_str() checks that the text ends at its new length. The size is kept
        // separately and could disagree, so it is compared as well.
        EXPECT_EQ(std::wstring(text.c_str()), item.kept);
        EXPECT_EQ(text.size(), item.kept.size());
        EXPECT_EQ(cut, item.kept != item.typed);
    }
}

TEST(PasswordConversionTest, NewPasswordsMustSurviveTheCodePageExactly) {
    struct Case {
        const char* name;
        UINT codePage;
        PasswordRule rule;
        std::wstring typed;
        PasswordConversion result;
        std::string bytes;
    };
    const std::wstring twelveIdeographs(12, L'\u4e2d');
    // Thirty-one bytes are the most a field takes. In UTF-8 an ideograph needs three: ten make 30
    // and fit, eleven make 33 and do not. In 936 it needs two, so even twelve make only 24. Exact
    // refuses whatever would be altered, while AsTyped accepts the question marks.
    const Case cases[] = {
        {"ascii", 1252, PasswordRule::Exact, L"Secret12", PasswordConversion::Converted, "Secret12"},
        {"cjk in 1252", 1252, PasswordRule::Exact, L"\u4e2d\u6587\u5bc6\u7801", PasswordConversion::Unrepresentable, ""},
        {"twelve cjk in 1252", 1252, PasswordRule::Exact, twelveIdeographs, PasswordConversion::Unrepresentable, ""},
        // Best fit would make a plain "A" of an A with a macron.
        {"best fit in 1252", 1252, PasswordRule::Exact, L"\u0100bc", PasswordConversion::Unrepresentable, ""},
        {"cjk in 936", 936, PasswordRule::Exact, L"\u4e2d\u6587", PasswordConversion::Converted, "\xd6\xd0\xce\xc4"},
        {"twelve cjk in 936", 936, PasswordRule::Exact, twelveIdeographs, PasswordConversion::Converted,
         std::string(12 * 2, '\0')},
        {"kana in 936", 936, PasswordRule::Exact, L"\u30a2\u30a4", PasswordConversion::Converted, "\xa5\xa2\xa5\xa4"},
        {"hangul in 932", 932, PasswordRule::Exact, L"\uac00", PasswordConversion::Unrepresentable, ""},
        {"kana in 932", 932, PasswordRule::Exact, L"\u30a2", PasswordConversion::Converted, "\x83\x41"},
        // Eleven ideographs are 33 bytes in UTF-8: more than a field holds.
        {"eleven cjk in utf-8", CP_UTF8, PasswordRule::Exact, std::wstring(11, L'\u4e2d'), PasswordConversion::TooLong, ""},
        {"ten cjk in utf-8", CP_UTF8, PasswordRule::Exact, std::wstring(10, L'\u4e2d'), PasswordConversion::Converted,
         std::string(30, '\0')},
        {"lone surrogate in utf-8", CP_UTF8, PasswordRule::Exact, L"a\xd800", PasswordConversion::Unrepresentable, ""},
        // A password the drive may hold from before: converted as the system converts it.
        {"cjk as typed in 1252", 1252, PasswordRule::AsTyped, L"\u4e2d\u6587", PasswordConversion::Converted, "??"},
        {"too long as typed", CP_UTF8, PasswordRule::AsTyped, std::wstring(11, L'\u4e2d'), PasswordConversion::TooLong, ""},
        {"31 bytes as typed", 1252, PasswordRule::AsTyped, std::wstring(31, L'a'), PasswordConversion::Converted,
         std::string(31, 'a')},
        {"32 bytes as typed", 1252, PasswordRule::AsTyped, std::wstring(32, L'a'), PasswordConversion::TooLong, ""},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        SecretText text;
        Fill(text, item.typed);
        PasswordField field;
        // Filled with a visible character first, so that any byte the conversion fails to write
        // shows up below.
        std::memset(field.bytes, 'x', sizeof field.bytes);
        EXPECT_EQ(ConvertPassword(text, item.codePage, item.rule, field), item.result);
        if (item.result != PasswordConversion::Converted) {
            // After a refusal the field must read as empty, so that no half-converted password can
            // be passed on.
            EXPECT_EQ(field.bytes[0], '\0');
            continue;
        }
        // The field is zero-filled behind the text.
        const std::size_t length = std::strlen(field.bytes);
        // Starts at the terminator and runs to the end of the array, because leftovers behind the
        // text would otherwise go unnoticed.
        for (std::size_t i = length; i < sizeof field.bytes; ++i) {
            EXPECT_EQ(field.bytes[i], '\0') << i;
        }
        if (item.bytes.find('\0') == std::string::npos) {
            EXPECT_EQ(std::string(field.bytes), item.bytes);
        } else {
            EXPECT_EQ(length, item.bytes.size());
        }
    }
}

TEST(SecretTextTest, ComparesAndWipes) {
    SecretText first;
    SecretText second;
    Fill(first, L"abc");
    Fill(second, L"abc");
    EXPECT_TRUE(first.Equals(second));
    // Differs in the last character only, and the "ab" further down is a mere beginning of "abc".
    // Equality therefore has to look at every character and at the length.
    Fill(second, L"abd");
    EXPECT_FALSE(first.Equals(second));
    Fill(second, L"ab");
    EXPECT_FALSE(first.Equals(second));
    first.Clear();
    EXPECT_TRUE(first.empty());
    // Runs up to and including the capacity, because the buffer has one more place for the
    // terminator. Checking only the visible text would miss characters left behind it.
    for (std::size_t i = 0; i <= SecretText::capacity(); ++i) {
        ASSERT_EQ(first.c_str()[i], L'\0');
    }
    // A length past the capacity is cut to it.
    first.SetLength(SecretText::capacity() + 10);
    EXPECT_EQ(first.size(), SecretText::capacity());
}

}  // namespace
