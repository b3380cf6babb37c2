#pragma once

// What a decoder's on-screen text memory should hold once the engine drew its
// three texts, worked out cell by cell from the font table: for tests that
// compare it with the memory rebuilt from the register write trace.
// Header only; the test links the font (engine/font, quillon_text_font).

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "text_font.h"

namespace testing_support {

using TextWords = std::array<uint32_t, 1024>;

// Pixels of row `row` of the glyph of `c`, straight from the table bytes.
inline uint32_t glyph_row_pixels(unsigned char c, int row) {
    if (c < 32 || c > 126) return 0;
    const uint8_t* g = lucida_console_22pt + (c - 32) * 87 + 3 * row;
    return uint32_t{g[0]} << 8 | g[1];
}

// Characters of `text` in 16-pixel cells from word `first_word` on, two to a
// word, at most `max_chars`; an odd text's last word has an empty right half.
inline void paint_text(TextWords& words, const std::string& text, unsigned first_word,
                       unsigned max_chars) {
    const size_t shown = std::min<size_t>((text.size() + 1) / 2 * 2, max_chars);
    for (size_t i = 0; i < shown; ++i) {
        const unsigned char c = i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
        const unsigned shift = i % 2 == 0 ? 16 : 0;
        for (int row = 0; row < 29; ++row) {
            uint32_t& w = words[first_word + 16 * row + i / 2];
            w = (w & ~(0xFFFFu << shift)) | glyph_row_pixels(c, row) << shift;
        }
    }
}

// The firmware line from word 32, the host name from word 544 and the address
// over it from word 552 (columns 8..15), each text as the engine shows it.
inline TextWords expected_text_words(const std::string& firmware, const std::string& host_name,
                                     const std::string& address) {
    TextWords words{};
    paint_text(words, firmware, 32, 32);
    paint_text(words, host_name, 544, 32);
    paint_text(words, address, 544 + 8, 16);
    return words;
}

}  // namespace testing_support
