/*
 * Finds one glyph row in the font table by offset.
 */
#include "text_font.h"

uint16_t text_font_row(unsigned char code, int row) {
    if (code < kTextFontFirstCode || code > kTextFontLastCode) return 0;
    // Row 2 of 'A' (65) starts at 33 * 87 + 2 * 3 = 2877.
    const uint8_t* bytes = lucida_console_22pt + (code - kTextFontFirstCode) * kTextFontGlyphBytes +
                           row * kTextFontBytesPerRow;
    return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}
