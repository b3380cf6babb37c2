/*
 * Converts between UTF-8 bytes and code points, one character per call. Decoding takes the length
 * from the lead byte, gathers six bits from each following byte and checks the result last;
 * encoding picks the length from the value alone.
 */
#include "json_text/utf8.h"

namespace utf8 {

// pos must be below text.size(), since the lead byte is read unchecked.
DecodedRune decode_rune(std::string_view text, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return {lead, 1};
    std::size_t size = 0;
    char32_t rune = 0;
    char32_t min = 0;
    // C0 and C1 are left out because they could start only overlong forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        size = 2, rune = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        size = 3, rune = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        size = 4, rune = lead & 0x07, min = 0x10000;
    } else {
        return {kReplacementChar, 1};
    }
    if (pos + size > text.size()) return {kReplacementChar, 1};
    for (std::size_t i = 1; i < size; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return {kReplacementChar, 1};
        // E2 82 AC builds 0x2, 0x82, then 0x20AC.
        rune = (rune << 6) | (byte(i) & 0x3F);
    }
    // Catches what the lead byte lets through: E0 80 80 (overlong), ED A0 80 (a surrogate), F4 90
    // 80 80 (0x110000).
    if (rune < min || rune > 0x10FFFF || (rune >= 0xD800 && rune <= 0xDFFF))
        return {kReplacementChar, 1};
    return {rune, size};
}

// Does not check rune; read_unicode_escape swaps lone surrogates for U+FFFD before calling.
void append_utf8(std::string& out, char32_t rune) {
    if (rune < 0x80) {
        out.push_back(static_cast<char>(rune));
    } else if (rune < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (rune >> 6)));
        out.push_back(static_cast<char>(0x80 | (rune & 0x3F)));
    } else if (rune < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (rune >> 12)));
        out.push_back(static_cast<char>(0x80 | ((rune >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (rune & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (rune >> 18)));
        out.push_back(static_cast<char>(0x80 | ((rune >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((rune >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (rune & 0x3F)));
    }
}

}  // namespace utf8
