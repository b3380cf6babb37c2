// text-memory-png run on hand-made register write traces: which writes reach
// the text memory, and how the memory is laid out in the picture.

#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "testing/child_process.h"
#include "testing/temp_root.h"
#include "text_memory/text_memory.h"

namespace {

constexpr uint32_t kDecoder1 = 0x43CB0000;
constexpr uint32_t kDecoder2 = 0x43C30000;

// One trace line: time, physical address, width in bits, value. write_line(0x43CB00A0, 32, 5)
// gives "1734400000.000001 0x43cb00a0 32 0x5". The time is the same on every line, so only the
// order in the file tells which write came first. The longest line has 43 characters and fits the
// buffer.
std::string write_line(uint32_t phys, unsigned bits, uint32_t value) {
    char line[64];
    std::snprintf(line, sizeof line, "1734400000.000001 0x%08x %u 0x%x\n", phys, bits, value);
    return line;
}
// These three build the writes of the text memory's port. Offsets and widths must match those
// TextMemory declares, or the writes would not reach the port and the tests would prove nothing.
std::string enable(uint32_t block, uint32_t on) { return write_line(block + 172, 8, on); }
std::string address(uint32_t block, uint32_t a) { return write_line(block + 164, 32, a); }
std::string data(uint32_t block, uint32_t d) { return write_line(block + 160, 32, d); }

struct Picture {
    unsigned width = 0, height = 0;
    std::vector<std::vector<png_byte>> rows;
    // at() throws outside the picture, so one smaller than expected fails the test instead of
    // reading stray memory.
    bool white(unsigned x, unsigned y) const { return rows.at(y).at(x) == 255; }
};

// Gives a 0 x 0 picture when the file cannot be opened or decoded, which the callers' size
// assertions then catch.
Picture read_png(const std::string& path) {
    Picture p;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) return p;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        // Not p: it is changed after setjmp, so its contents are indeterminate after a jump back.
        return Picture{};
    }
    png_init_io(png, file.get());
    png_read_info(png, info);
    EXPECT_EQ(png_get_color_type(png, info), PNG_COLOR_TYPE_GRAY);
    EXPECT_EQ(png_get_bit_depth(png, info), 8);
    p.width = png_get_image_width(png, info);
    p.height = png_get_image_height(png, info);
    // One byte per pixel is enough for the 8-bit grey format expected above.
    p.rows.assign(p.height, std::vector<png_byte>(p.width));
    for (auto& row : p.rows) png_read_row(png, row.data(), nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return p;
}

int run_tool(std::vector<std::string> args) {
    args.insert(args.begin(),
                testing_support::built_program("standins/logic/text_memory/text-memory-png"));
    testing_support::ChildProcess child(args);
    const auto status = child.wait_exit(std::chrono::seconds(30));
    // -1 stands for a tool that ran out of time or died from a signal; it cannot be mistaken for
    // an exit status, which is 0 to 255.
    return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

TEST(TextMemoryPng, DrawsTheWordsTheDecodersPortStored) {
    testing_support::TempRoot root;
    root.write("/dev/mem.trace",
               // Written while the port is off: not stored.
               address(kDecoder1, 5) + data(kDecoder1, 0xFFFFFFFF) +
                   // Word 0: first and last pixel of row 0; word 1023: the last word.
                   enable(kDecoder1, 1) + address(kDecoder1, 0) + data(kDecoder1, 0x80000001) +
                   address(kDecoder1, 1023) + data(kDecoder1, 0xF0000000) +
                   // Word 17 (row 1, pixels 32..63) written twice: the second one holds.
                   address(kDecoder1, 17) + data(kDecoder1, 0xFFFF0000) +
                   data(kDecoder1, 0x0000FFFF) +
                   // Wrong width, and the other decoder's port: neither reaches it.
                   write_line(kDecoder1 + 160, 16, 0xFFFF) + enable(kDecoder2, 1) +
                   address(kDecoder2, 0) + data(kDecoder2, 0xFFFFFFFF) + enable(kDecoder1, 0) +
                   address(kDecoder1, 3) + data(kDecoder1, 0xFFFFFFFF));

    // No --decoder is given, so this also shows that decoder 1 is the default. Scale 2 turns 512 x
    // 64 memory pixels into 1024 x 128.
    ASSERT_EQ(run_tool({"--scale", "2", root.path("/tmp/text.png")}), 0);
    const Picture p = read_png(root.path("/tmp/text.png"));
    ASSERT_EQ(p.width, 1024u);
    ASSERT_EQ(p.height, 128u);
    // Counting the whole picture catches pixels that should not be there, which the corner checks
    // below would miss. If the write to word 5 or word 3 were stored, its 32 pixels would add 128
    // to the count.
    unsigned white = 0;
    for (unsigned y = 0; y < p.height; ++y)
        for (unsigned x = 0; x < p.width; ++x) white += p.white(x, y);
    // First and last pixel of each run. 0x80000001 sets bits 31 and 0, so x is 0 and 31. Word 17
    // is word 1 of row 1 and starts at x = 32; 0x0000FFFF fills its right half, 48 to 63. Word
    // 1023 is word 15 of row 63 and starts at 480; its top four bits give 480 to 483.
    const struct {
        unsigned x, y;  // in memory pixels
    } set[] = {{0, 0}, {31, 0}, {48, 1}, {63, 1}, {480, 63}, {483, 63}};
    for (const auto& s : set) {
        for (unsigned dy = 0; dy < 2; ++dy)
            for (unsigned dx = 0; dx < 2; ++dx)
                EXPECT_TRUE(p.white(2 * s.x + dx, 2 * s.y + dy)) << s.x << "," << s.y;
    }
    // 2 + 4 + 16 pixels, each drawn as 2 x 2.
    EXPECT_EQ(white, (2u + 4u + 16u) * 4u);

    // Same trace, other port: decoder 2 holds just its word 0, and switching decoder 1's port on
    // or off does not affect it. Without --scale a memory pixel is one picture pixel.
    ASSERT_EQ(run_tool({"--decoder", "2", root.path("/tmp/text2.png")}), 0);
    const Picture p2 = read_png(root.path("/tmp/text2.png"));
    ASSERT_EQ(p2.width, 512u);
    for (unsigned x = 0; x < 32; ++x) EXPECT_TRUE(p2.white(x, 0));
    // x = 32 is the first pixel of word 1, which was not written for this decoder.
    EXPECT_FALSE(p2.white(32, 0));
}

// Status 2 is for arguments the tool rejects, status 1 for valid arguments whose work fails.
// Neither may leave a picture behind.
TEST(TextMemoryPng, RefusesBadUseAndLeavesNoFile) {
    testing_support::TempRoot root;
    const std::string out = root.path("/tmp/text.png");
    // Scales 0 and 9 lie just outside the permitted 1 to 8, and decoder 3 just past the two that
    // exist.
    const struct {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{}, 2},
        {{"--decoder", "3", out}, 2},
        {{"--scale", "9", out}, 2},
        {{"--scale", "0", out}, 2},
        {{out, "extra.png"}, 2},
        {{out}, 1},  // no trace in this root
    };
    // The cases share one root, so a picture left by one of them would fail the later ones too.
    for (const auto& c : cases) {
        EXPECT_EQ(run_tool(c.args), c.status) << testing::PrintToString(c.args);
        EXPECT_FALSE(root.exists("/tmp/text.png"));
    }
}

}  // namespace
