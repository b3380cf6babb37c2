/*
 * Converts text to and from the inside of a JSON string literal. escape passes valid UTF-8 through
 * and replaces broken bytes, so its output is valid UTF-8 whatever comes in; it adds no
 * surrounding quotes. read_string goes the other way, from just after an opening quote, and does
 * not fail: what it cannot decode stays in the value as it stood, and the token's flags tell the
 * caller how well-formed the input was. Neither keeps state between calls.
 */
#include "json_text.h"

#include <cstdint>

namespace json_text {
namespace {

// Length of the valid UTF-8 sequence at text[i], or 0 when it is not one.
size_t utf8_sequence_length(std::string_view text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t lead = byte(i);
    size_t len;
    uint32_t min;
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) {
        len = 2;
        min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        len = 3;
        min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        len = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    // Must come before the loop, which reads up to i + len - 1 without a further check.
    if (i + len > text.size()) return 0;
    // The shift leaves just the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07
    // for four.
    uint32_t cp = lead & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // Well-formed bits are not enough: C0 80 decodes to 0, below the two-byte minimum 0x80, and ED
    // A0 80 decodes to the surrogate D800. Both are refused.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

// Does not check cp itself; read_unicode_escape keeps surrogates out. Each branch puts the top
// bits in the lead byte and six bits in each byte after it: E9 becomes C3 A9.
void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The four hex digits at text[i..i+4), or -1.
int32_t hex4(std::string_view text, size_t i) {
    // Text that ends before the fourth digit counts as malformed, so the loop stays inside the
    // view.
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
    // An escape is six characters long, so the low half of a pair begins at i + 6 and its digits
    // at i + 8. The substr cannot throw, because hex4 has already shown that the text reaches i +
    // 6.
    if (first >= 0xD800 && first <= 0xDBFF && text.substr(i + 6, 2) == "\\u") {
        const int32_t second = hex4(text, i + 8);
        if (second >= 0xDC00 && second <= 0xDFFF) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            append_utf8(out, 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00));
            return 12;
        }
    }
    // Also reached by a high surrogate without a matching low one. Just the first escape is
    // consumed then, and the caller decodes whatever follows on its own.
    const bool surrogate = first >= 0xD800 && first <= 0xDFFF;
    if (surrogate) strict = false;
    append_utf8(out, surrogate ? 0xFFFD : first);
    return 6;
}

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
            // Zero can mean "not a simple escape" because none of the escapes above yields a NUL.
            return 0;
    }
}

}  // namespace

std::string escape(std::string_view text, bool html_safe) {
    static constexpr char kHex[] = "0123456789abcdef";
    auto unicode_escape = [&](std::string& out, uint32_t code) {
        out += "\\u";
        // Four digits, highest first: 0x1F is written as 001f.
        for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(code >> shift) & 0xF];
    };
    std::string out;
    out.reserve(text.size() + 2);
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<uint8_t>(text[i]);
        if (c >= 0x80) {
            const size_t len = utf8_sequence_length(text, i);
            const std::string_view rune = text.substr(i, len);
            // Replaces one byte and tries again at the next, so a three-byte sequence cut after
            // two bytes gives two replacement characters.
            if (len == 0) {
                out += "\\ufffd";
                ++i;
                continue;
            }
            // Line and paragraph separators end a line in a script.
            if (html_safe && (rune == "\u2028" || rune == "\u2029"))
                unicode_escape(out, rune == "\u2028" ? 0x2028 : 0x2029);
            else
                out.append(rune);
            i += len;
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
                // Written as an escape, "<" can no longer form a closing script tag in a page that
                // embeds the text, yet a JSON reader still gets the same character.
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
    // Starts out as the answer for text with no closing quote: end at the text's end and closed
    // false. A pos beyond the end returns just this, with an empty value.
    StringToken token{{}, text.size(), false, true};
    size_t i = pos;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            token.end = i + 1;
            token.closed = true;
            return token;
        }
        // A backslash as the very last character has nothing to escape and is kept as text. Raw
        // control characters are kept too, but both clear strict.
        if (c != '\\' || i + 1 >= text.size()) {
            if (static_cast<uint8_t>(c) < 0x20 || c == '\\') token.strict = false;
            token.value += c;
            ++i;
            continue;
        }
        if (text[i + 1] == 'u') {
            const size_t used = read_unicode_escape(text, i, token.value, token.strict);
            // Zero means the digits were bad: nothing was added to the value, and control drops to
            // the malformed case below.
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
        // Steps over the backslash alone, so \q comes out as the same two characters.
        ++i;
    }
    return token;
}

}  // namespace json_text
