#pragma once

#include <cstdint>

// Bitmap font of the on-screen text: one glyph for each character code 32..126
// (space to tilde), in code order. A glyph is 29 rows of 3 bytes, top row
// first, the leftmost pixel in the most significant bit of a row's first byte;
// only the first two bytes of a row (16 pixels) are ever drawn.
inline constexpr int kTextFontFirstCode = 32;
inline constexpr int kTextFontLastCode = 126;
inline constexpr int kTextFontRows = 29;
inline constexpr int kTextFontBytesPerRow = 3;
inline constexpr int kTextFontGlyphBytes = kTextFontRows * kTextFontBytesPerRow;
inline constexpr int kTextFontBytes =
    (kTextFontLastCode - kTextFontFirstCode + 1) * kTextFontGlyphBytes;

extern const uint8_t lucida_console_22pt[kTextFontBytes];

// The 16 pixels of row `row` (0..28) of the glyph of `code`, first byte high;
// 0 for a code the font does not hold (control codes, the terminating zero,
// codes above 126).
uint16_t text_font_row(unsigned char code, int row);
