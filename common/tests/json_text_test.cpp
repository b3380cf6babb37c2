/*
 * Table-driven tests of JSON string escaping and reading, each checked on its own and then
 * chained. Escape cases compare whole output strings, while read cases start just after an opening
 * quote and check the four fields of the returned token. The last test feeds escaped text back to
 * the reader and expects the original.
 */
#include "json_text/json_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(JsonTextEscape, EscapesWhatWouldEndOrBreakAString) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain 10.0.0.5:5961", "plain 10.0.0.5:5961"},
        {R"(a"b)", R"(a\"b)"},
        {R"(a\b)", R"(a\\b)"},
        {"\b\f\n\r\t", R"(\b\f\n\r\t)"},
        {std::string("\x00\x01\x1f\x7f", 4), "\\u0000\\u0001\\u001f\x7f"},
        {"caf\xc3\xa9 \xf0\x9f\x8e\xa5", "caf\xc3\xa9 \xf0\x9f\x8e\xa5"},
        {"\xff", R"(\ufffd)"},
        {"\xc3", R"(\ufffd)"},
        {"\xc0\xaf", R"(\ufffd\ufffd)"},            // overlong
        {"\xed\xa0\x80", R"(\ufffd\ufffd\ufffd)"},  // surrogate in UTF-8
        {"</>&", "</>&"},
    };
    for (const auto& [text, escaped] : cases) EXPECT_EQ(json_text::escape(text), escaped) << text;
}

struct ReadCase {
    std::string text;  // after the opening quote
    std::string value;
    // Index just past the closing quote, or the text's length when there is none: abc"rest has its
    // quote at 3, so end is 4.
    size_t end;
    bool closed;
    // False after a raw control character or a bad escape; a missing closing quote alone leaves it
    // true.
    bool strict;
};

TEST(JsonTextRead, UndoesEscapesUpToTheClosingQuote) {
    const ReadCase cases[] = {
        {R"(abc"rest)", "abc", 4, true, true},
        {R"(a\"b\\"x)", R"(a"b\)", 7, true, true},
        {R"(\/\b\f\n\r\t")", "/\b\f\n\r\t", 13, true, true},
        {R"(\u0041\u00e9\u2713")", "A\xc3\xa9\xe2\x9c\x93", 19, true, true},
        {R"(\ud83c\udfa5")", "\xf0\x9f\x8e\xa5", 13, true, true},
        {R"(\ud83cx")", "\xef\xbf\xbdx", 8, true, false},
        {R"(\udfa5")", "\xef\xbf\xbd", 7, true, false},
        {R"(\u12"x)", R"(\u12)", 5, true, false},
        {R"(\q")", R"(\q)", 3, true, false},
        {"a\nb\"", "a\nb", 4, true, false},
        {"unclosed", "unclosed", 8, false, true},
        {R"(ends in \)", R"(ends in \)", 9, false, false},
        {"", "", 0, false, true},
    };
    for (const ReadCase& c : cases) {
        const json_text::StringToken token = json_text::read_string(c.text, 0);
        EXPECT_EQ(token.value, c.value) << c.text;
        EXPECT_EQ(token.end, c.end) << c.text;
        EXPECT_EQ(token.closed, c.closed) << c.text;
        EXPECT_EQ(token.strict, c.strict) << c.text;
    }
}

TEST(JsonTextRead, ReadsBackWhateverWasEscaped) {
    std::string every_byte;
    for (int b = 0; b < 0x80; ++b) every_byte += static_cast<char>(b);
    for (const std::string& text : {every_byte, std::string(R"(x","y":"z)"), std::string("\\\"")}) {
        const std::string quoted = json_text::escape(text) + "\"tail";
        const json_text::StringToken token = json_text::read_string(quoted, 0);
        EXPECT_EQ(token.value, text);
        EXPECT_TRUE(token.closed && token.strict);
        EXPECT_EQ(quoted.substr(token.end), "tail");
    }
}

}  // namespace
