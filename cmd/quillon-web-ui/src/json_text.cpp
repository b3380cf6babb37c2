/*
 * Builds JSON text from strings, for values that may also stand inside HTML. Quoting walks the
 * text once, escaping ASCII byte by byte and passing longer UTF-8 sequences through the rune
 * decoder; the flat object writer quotes its keys and values the same way.
 */
#include "json_text.h"

#include <cstdio>

#include "utf8.h"

namespace webui {

namespace {

void append_unicode_escape(std::string& out, unsigned code) {
    // Six characters and the final zero fit for codes up to 0xffff, the largest that four hex
    // digits can hold.
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04x", code);
    out += buf;
}

}  // namespace

std::string json_quote(std::string_view text) {
    std::string out = "\"";
    for (std::size_t pos = 0; pos < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[pos]);
        if (c < 0x80) {
            ++pos;
            switch (c) {
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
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
                case '\b':
                    out += "\\b";
                    break;
                case '\f':
                    out += "\\f";
                    break;
                case '<':
                case '>':
                case '&':
                    append_unicode_escape(out, c);
                    break;
                default:
                    if (c < 0x20)
                        append_unicode_escape(out, c);
                    else
                        out.push_back(static_cast<char>(c));
            }
            continue;
        }
        const DecodedRune r = decode_rune(text, pos);
        // Size 1 marks a byte that is not valid UTF-8, as a real U+FFFD takes three bytes and is
        // copied unchanged. The two separators after it were line ends in older JavaScript string
        // literals.
        if (r.rune == kReplacementChar && r.size == 1)
            out += "\\ufffd";
        else if (r.rune == 0x2028 || r.rune == 0x2029)
            append_unicode_escape(out, static_cast<unsigned>(r.rune));
        else
            out.append(text.substr(pos, r.size));
        pos += r.size;
    }
    out.push_back('"');
    return out;
}

// Members come out in the map's key order and every value as a string, so {a: 1} gives {"a":"1"};
// an empty map gives {}.
std::string flat_json(const std::map<std::string, std::string>& members) {
    std::string out = "{";
    for (const auto& [key, value] : members) {
        if (out.size() > 1) out.push_back(',');
        out += json_quote(key);
        out.push_back(':');
        out += json_quote(value);
    }
    out.push_back('}');
    return out;
}

}  // namespace webui
