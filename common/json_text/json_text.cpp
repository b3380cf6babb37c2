/*
 * Turns raw text into the body of a JSON string and back, one pass from left to right with no
 * state kept between calls. On the way out, bytes from 0x80 up go through the UTF-8 decoder and
 * the rest are matched one at a time. On the way in, each backslash is handed to one of two
 * helpers, and a 0 from either means the escape is malformed. Quotes around the body are the
 * caller's to write, while reading consumes the closing one.
 */
#include "json_text/json_text.h"

#include <cstdint>

#include "json_text/utf8.h"

namespace json_text {
namespace {

// The four hex digits at text[i..i+4), or -1.
int32_t hex4(std::string_view text, size_t i) {
    if (i + 4 > text.size()) return -1;
    int32_t v = 0;
    for (size_t k = i; k < i + 4; ++k) {
        const char c = text[k];
        int d;
        if (c >= '0' && c <= '9') {
            d = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            d = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            d = c - 'A' + 10;
        } else {
            return -1;
        }
        // "00e9" gives 0, 0, 14, then 14 * 16 + 9 = 233.
        v = v * 16 + d;
    }
    return v;
}

// Decodes the \u escape at text[i] (the backslash) into out; returns the
// characters consumed, or 0 when it is malformed. A lone surrogate names no
// character: it becomes U+FFFD and clears strict.
size_t read_unicode_escape(std::string_view text, size_t i, std::string& out, bool& strict) {
    const int32_t first = hex4(text, i + 2);
    if (first < 0) return 0;
    // substr cannot throw here: hex4 succeeded, so i + 6 is at most text.size().
    if (first >= 0xD800 && first <= 0xDBFF && text.substr(i + 6, 2) == "\\u") {
        const int32_t second = hex4(text, i + 8);
        if (second >= 0xDC00 && second <= 0xDFFF) {
            // A pair carries ten bits in each half: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600.
            utf8::append_utf8(out, 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00));
            return 12;
        }
    }
    const bool surrogate = first >= 0xD800 && first <= 0xDFFF;
    if (surrogate) strict = false;
    utf8::append_utf8(out, surrogate ? 0xFFFD : first);
    return 6;
}

// 0 can stand for "no such escape" because none of the short escapes yields a NUL.
char simple_escape(char c) {
    switch (c) {
        case '"':
            return '"';
        case '\\':
            return '\\';
        case '/':
            return '/';
        case 'b':
            return '\b';
        case 'f':
            return '\f';
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        default:
            return 0;
    }
}

}  // namespace

std::string escape(std::string_view text, bool html_safe) {
    static constexpr char kHex[] = "0123456789abcdef";
    // Four digits hold codes up to 0xFFFF, enough for the control characters, "<", ">", "&" and
    // the two separators passed here.
    auto unicode_escape = [&](std::string& out, uint32_t code) {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(code >> shift) & 0xF];
    };
    std::string out;
    out.reserve(text.size() + 2);
    for (size_t i = 0; i < text.size();) {
        // Unsigned, or bytes from 0x80 up could turn negative and be taken for control characters.
        const auto c = static_cast<uint8_t>(text[i]);
        if (c >= 0x80) {
            const utf8::DecodedRune decoded = utf8::decode_rune(text, i);
            if (!utf8::is_valid(decoded)) {
                out += "\\ufffd";
                ++i;
                continue;
            }
            // Line and paragraph separators end a line in a script.
            if (html_safe && (decoded.rune == 0x2028 || decoded.rune == 0x2029))
                unicode_escape(out, decoded.rune);
            else
                out.append(text.substr(i, decoded.size));
            i += decoded.size;
            continue;
        }
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '<':
            case '>':
            case '&':
                if (html_safe)
                    unicode_escape(out, c);
                else
                    out += static_cast<char>(c);
                break;
            default:
                if (c < 0x20)
                    unicode_escape(out, c);
                else
                    out += static_cast<char>(c);
        }
        ++i;
    }
    return out;
}

StringToken read_string(std::string_view text, size_t pos) {
    // Set up as the unclosed result, returned unchanged in end and closed when no quote turns up.
    StringToken token{{}, text.size(), false, true};
    size_t i = pos;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            token.end = i + 1;
            token.closed = true;
            return token;
        }
        // A backslash that is the last character has nothing to escape, so it is kept as text and
        // clears strict.
        if (c != '\\' || i + 1 >= text.size()) {
            if (static_cast<uint8_t>(c) < 0x20 || c == '\\') token.strict = false;
            token.value += c;
            ++i;
            continue;
        }
        if (text[i + 1] == 'u') {
            const size_t used = read_unicode_escape(text, i, token.value, token.strict);
            if (used != 0) {
                i += used;
                continue;
            }
        } else if (const char plain = simple_escape(text[i + 1]); plain != 0) {
            token.value += plain;
            i += 2;
            continue;
        }
        // Malformed escape: keep the backslash, go on with the next character.
        token.strict = false;
        token.value += c;
        ++i;
    }
    return token;
}

}  // namespace json_text
