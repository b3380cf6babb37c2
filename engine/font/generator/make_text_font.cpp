// Renders the on-screen text font from a TrueType monospace font through
// FreeType and prints it as the C++ source of the engine's glyph table:
//
//   make-text-font FONT.ttf PIXELS > engine/font/text_font_glyphs.cpp
//
// Each of the 95 printable ASCII characters becomes a cell of 16 x 29 pixels
// (rows of 3 bytes, the third always 0, since only 16 pixels are drawn). The
// glyphs are rendered monochrome and hinted at PIXELS per em, centred in the
// cell's width, on one baseline chosen so that the tallest and deepest glyphs
// fit rows 0..27. Row 28 stays empty: the text memory's last word of a text is
// written a second time with 0 once the text is drawn.
//
// The output is a function of the font file and the size only, so the build's
// check can regenerate it and compare.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kFirstCode = 32;
constexpr int kLastCode = 126;
constexpr int kCellWidth = 16;
constexpr int kRows = 29;
constexpr int kInkRows = kRows - 1;  // the last row stays empty

struct Glyph {
    int code = 0;
    int left = 0;  // first bitmap column from the pen position
    int top = 0;   // bitmap rows above the baseline
    int width = 0;
    int height = 0;
    int advance = 0;
    std::vector<bool> ink;  // width x height, row by row
};

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "make-text-font: %s\n", why.c_str());
    std::exit(1);
}

Glyph render(FT_Face face, int code) {
    if (FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0)
        fail("the font has no glyph for code " + std::to_string(code));
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO && bitmap.rows != 0)
        fail("FreeType gave no monochrome bitmap");
    Glyph g;
    g.code = code;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = static_cast<int>(bitmap.width);
    g.height = static_cast<int>(bitmap.rows);
    g.advance = static_cast<int>(slot->advance.x >> 6);
    g.ink.resize(static_cast<size_t>(g.width * g.height));
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x)
            g.ink[static_cast<size_t>(y * g.width + x)] =
                (bitmap.buffer[y * bitmap.pitch + x / 8] >> (7 - x % 8)) & 1;
    return g;
}

using Cell = std::array<std::array<bool, kCellWidth>, kRows>;

Cell place(const Glyph& g, int pen_x, int baseline) {
    Cell cell{};
    for (int y = 0; y < g.height; ++y) {
        for (int x = 0; x < g.width; ++x) {
            if (!g.ink[static_cast<size_t>(y * g.width + x)]) continue;
            const int column = pen_x + g.left + x;
            const int row = baseline - g.top + y;
            if (column < 0 || column >= kCellWidth || row < 0 || row >= kInkRows)
                fail("glyph of code " + std::to_string(g.code) +
                     " does not fit the cell at this size");
            cell[static_cast<size_t>(row)][static_cast<size_t>(column)] = true;
        }
    }
    return cell;
}

void print_licence() {
    std::puts(
        "// The glyphs are rendered from DejaVu Sans Mono (Debian package fonts-dejavu-core),\n"
        "// under the font's licence:\n"
        "//\n"
        "// Copyright (c) 2003 by Bitstream, Inc. All Rights Reserved. Bitstream Vera is a\n"
        "// trademark of Bitstream, Inc. DejaVu changes are in public domain.\n"
        "//\n"
        "// Permission is hereby granted, free of charge, to any person obtaining a copy of\n"
        "// the fonts accompanying this license (\"Fonts\") and associated documentation\n"
        "// files (the \"Font Software\"), to reproduce and distribute the Font Software,\n"
        "// including without limitation the rights to use, copy, merge, publish,\n"
        "// distribute, and/or sell copies of the Font Software, and to permit persons to\n"
        "// whom the Font Software is furnished to do so, subject to the following\n"
        "// conditions:\n"
        "//\n"
        "// The above copyright and trademark notices and this permission notice shall be\n"
        "// included in all copies of one or more of the Font Software typefaces.\n"
        "//\n"
        "// The Font Software may be modified, altered, or added to, and in particular the\n"
        "// designs of glyphs or characters in the Fonts may be modified and additional\n"
        "// glyphs or characters may be added to the Fonts, only if the fonts are renamed\n"
        "// to names not containing either the words \"Bitstream\" or the word \"Vera\".\n"
        "//\n"
        "// This License becomes null and void to the extent applicable to Fonts or Font\n"
        "// Software that has been modified and is distributed under the \"Bitstream Vera\"\n"
        "// names.\n"
        "//\n"
        "// The Font Software may be sold as part of a larger software package but no copy\n"
        "// of one or more of the Font Software typefaces may be sold by itself.\n"
        "//\n"
        "// THE FONT SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR\n"
        "// IMPLIED, INCLUDING BUT NOT LIMITED TO ANY WARRANTIES OF MERCHANTABILITY, FITNESS\n"
        "// FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT OF COPYRIGHT, PATENT, TRADEMARK, OR\n"
        "// OTHER RIGHT. IN NO EVENT SHALL BITSTREAM OR THE GNOME FOUNDATION BE LIABLE FOR\n"
        "// ANY CLAIM, DAMAGES OR OTHER LIABILITY, INCLUDING ANY GENERAL, SPECIAL, INDIRECT,\n"
        "// INCIDENTAL, OR CONSEQUENTIAL DAMAGES, WHETHER IN AN ACTION OF CONTRACT, TORT OR\n"
        "// OTHERWISE, ARISING FROM, OUT OF THE USE OR INABILITY TO USE THE FONT SOFTWARE OR\n"
        "// FROM OTHER DEALINGS IN THE FONT SOFTWARE.\n"
        "//\n"
        "// Except as contained in this notice, the names of Gnome, the Gnome Foundation,\n"
        "// and Bitstream Inc., shall not be used in advertising or otherwise to promote\n"
        "// the sale, use or other dealings in this Font Software without prior written\n"
        "// authorization from the Gnome Foundation or Bitstream Inc., respectively. For\n"
        "// further information, contact: fonts at gnome dot org.");
}

void print_table(const std::vector<Cell>& cells, int pixels) {
    std::printf(
        "// Generated by make-text-font (engine/font/generator/) from DejaVuSansMono.ttf at %d\n"
        "// pixels per em; do not edit. Regenerate with the build's target:\n"
        "//   cmake --build build/<flavour> --target text_font_table\n"
        "//\n",
        pixels);
    print_licence();
    std::puts("\n#include \"text_font.h\"\n");
    std::printf("const uint8_t lucida_console_22pt[kTextFontBytes] = {\n");
    for (size_t i = 0; i < cells.size(); ++i) {
        const int code = kFirstCode + static_cast<int>(i);
        std::printf("    // %d '%c'\n", code, code);
        for (const auto& row : cells[i]) {
            unsigned bits = 0;
            std::string art;
            for (int x = 0; x < kCellWidth; ++x) {
                bits = bits << 1 | (row[static_cast<size_t>(x)] ? 1u : 0u);
                art += row[static_cast<size_t>(x)] ? '#' : '.';
            }
            std::printf("    0x%02X, 0x%02X, 0x00,  // %s\n", bits >> 8, bits & 0xFF, art.c_str());
        }
    }
    std::puts("};");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make-text-font FONT.ttf PIXELS\n");
        return 2;
    }
    const int pixels = std::atoi(argv[2]);
    if (pixels < 8 || pixels > kRows) fail("PIXELS must lie in 8..29");

    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0) fail("FreeType cannot start");
    if (FT_New_Face(library, argv[1], 0, &face) != 0)
        fail(std::string("cannot open the font ") + argv[1]);
    if (!FT_IS_FIXED_WIDTH(face)) fail("the font is not monospaced");
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels)) != 0)
        fail("the font cannot be set to that size");

    std::vector<Glyph> glyphs;
    int ascent = 0;
    int descent = 0;
    for (int code = kFirstCode; code <= kLastCode; ++code) {
        glyphs.push_back(render(face, code));
        const Glyph& g = glyphs.back();
        if (g.height == 0) continue;
        ascent = std::max(ascent, g.top);
        descent = std::max(descent, g.height - g.top);
    }
    if (ascent + descent > kInkRows) fail("the glyphs are too tall at this size");
    const int baseline = (kInkRows - ascent - descent) / 2 + ascent;
    const int pen_x = (kCellWidth - glyphs.front().advance) / 2;

    std::vector<Cell> cells;
    for (const Glyph& g : glyphs) cells.push_back(place(g, pen_x, baseline));
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    print_table(cells, pixels);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
