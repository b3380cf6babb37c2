/*
 * Checks the timing generator driver against a table of expected register contents. The block is
 * filled with a known pattern before each format code, so a peek afterwards shows both what was
 * written and what was left alone. Further tests cover the values that mapping alone sets, and the
 * release of the window, where a second unmap must not touch memory that has since been reused.
 */
#include "dual/hw/vtcdriv.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <array>
#include <cstring>
#include <map>

#include "board_fixture.h"

namespace {

using board_test::Board;
using board_test::kGenerator1;

// The generator block from counters to main_clock_sel, as expected after
// a format: counters, clock_sel, output_ddr_en, main_clock_sel.
struct Expected {
    // Thirteen 16-bit values take up bytes 0 to 25 of the block, compared in one peek.
    std::array<uint16_t, 13> counters;
    uint8_t clock_sel;
    uint8_t output_ddr_en;
    uint8_t main_clock_sel;
};

// clang-format off
constexpr std::array<uint16_t, 13> k1080p24 = {5500, 88, 384, 4224, 1125, 5, 0, 0, 41, 1121, 0, 0, 2};
// Counting entries from 0, entry 3 less entry 2 is the active width: 4224 - 384 = 3840, two counts
// for each of 1920 pixels. Entry 9 less entry 8 is the active height: 1121 - 41 = 1080. The total
// in entry 0 falls as the rate rises: 5500 x 24 = 5280 x 25 = 132000.
constexpr std::array<uint16_t, 13> k1080p25 = {5280, 88, 384, 4224, 1125, 5, 0, 0, 41, 1121, 0, 0, 2};
constexpr std::array<uint16_t, 13> k1080p30 = {4400, 88, 384, 4224, 1125, 5, 0, 0, 41, 1121, 0, 0, 2};
// The same sums give 3080 - 520 = 2560, two counts for each of 1280 pixels, and 745 - 25 = 720
// lines.
constexpr std::array<uint16_t, 13> k720p50  = {3960, 80, 520, 3080, 750, 5, 0, 0, 25, 745, 0, 0, 2};
constexpr std::array<uint16_t, 13> k720p60  = {3300, 80, 520, 3080, 750, 5, 0, 0, 25, 745, 0, 0, 2};
// Interlaced formats use both vertical windows: 560 - 20 and 1123 - 583 are 540 lines each, 1080
// together.
constexpr std::array<uint16_t, 13> k1080i50 = {5280, 88, 384, 4224, 1125, 5, 563, 568, 20, 560, 583, 1123, 2};
constexpr std::array<uint16_t, 13> k1080i60 = {4400, 88, 384, 4224, 1125, 5, 563, 568, 20, 560, 583, 1123, 2};
// One count per pixel here: 2112 - 192 = 1920.
constexpr std::array<uint16_t, 13> k1080p50 = {2640, 44, 192, 2112, 1125, 5, 0, 0, 41, 1121, 0, 0, 1};
constexpr std::array<uint16_t, 13> k1080p60 = {2200, 44, 192, 2112, 1125, 5, 0, 0, 41, 1121, 0, 0, 1};
// The horizontal counts match k1080p50 while the height is 2242 - 82 = 2160, so 1920 counts carry
// 3840 pixels; these are the formats expected with output_ddr_en at 1.
constexpr std::array<uint16_t, 13> k2160p25 = {2640, 44, 192, 2112, 2250, 10, 0, 0, 82, 2242, 0, 0, 1};
constexpr std::array<uint16_t, 13> k2160p30 = {2200, 44, 192, 2112, 2250, 10, 0, 0, 82, 2242, 0, 0, 1};
// clang-format on

const Expected* expected_for(unsigned code) {
    // Codes 4 and 5 share their counters and differ only in main_clock_sel, as do the pairs 1 and
    // 2, 7 and 8, 20 and 21, 42 and 43, 52 and 53.
    static const std::map<unsigned, Expected> table = {
        {1, {k1080p24, 0, 0, 1}},  {2, {k1080p24, 0, 0, 0}},  {3, {k1080p25, 0, 0, 0}},
        {4, {k1080p30, 0, 0, 1}},  {5, {k1080p30, 0, 0, 0}},  {6, {k720p50, 0, 0, 0}},
        {7, {k720p60, 0, 0, 1}},   {8, {k720p60, 0, 0, 0}},   {19, {k1080i50, 0, 0, 0}},
        {20, {k1080i60, 0, 0, 1}}, {21, {k1080i60, 0, 0, 0}}, {41, {k1080p50, 1, 0, 0}},
        {42, {k1080p60, 1, 0, 1}}, {43, {k1080p60, 1, 0, 0}}, {51, {k2160p25, 1, 1, 0}},
        {52, {k2160p30, 1, 1, 1}}, {53, {k2160p30, 1, 1, 0}},
    };
    const auto it = table.find(code);
    return it == table.end() ? nullptr : &it->second;
}

constexpr size_t kBlockBytes = 52;

TEST(Vtcdriv, EveryFormatCodeProgramsTheTabledCountersOrNothing) {
    Board board;
    vtcdriv vtc(kGenerator1);
    vtc.VtcDrivMap(board.mem_fd());
    std::array<uint8_t, kBlockBytes> sentinel;
    // The fill differs from the 0 and 1 expected in the select bytes, so a byte that was skipped
    // cannot pass for one that was written.
    sentinel.fill(0xA5);

    // The range runs past 53, the highest code in the table, and takes in the gaps such as 9 to
    // 18.
    for (unsigned code = 0; code < 60; ++code) {
        SCOPED_TRACE("code " + std::to_string(code));
        board.poke(kGenerator1, sentinel.data(), sentinel.size());
        const uint32_t format_before = vtc.format_code;
        const int result = vtc.VtcDrivSetFormat(code);
        const Expected* expected = expected_for(code);
        if (expected == nullptr) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(board.peek<decltype(sentinel)>(kGenerator1), sentinel);
            EXPECT_EQ(vtc.format_code, format_before);
            continue;
        }
        EXPECT_NE(result, 0);
        EXPECT_EQ(vtc.format_code, code);
        EXPECT_EQ((board.peek<std::array<uint16_t, 13>>(kGenerator1)), expected->counters);
        EXPECT_EQ(board.peek<uint16_t>(kGenerator1 + 26), 0);  // rez0
        EXPECT_EQ(board.peek<uint8_t>(kGenerator1 + 28), expected->clock_sel);
        EXPECT_EQ(board.peek<uint8_t>(kGenerator1 + 29), 0xA5);  // freq_sel untouched
        EXPECT_EQ(board.peek<uint8_t>(kGenerator1 + 30), 0xA5);  // lt8618_rst untouched
        EXPECT_EQ(board.peek<uint8_t>(kGenerator1 + 31), expected->output_ddr_en);
        EXPECT_EQ((board.peek<std::array<uint32_t, 4>>(kGenerator1 + 32)),
                  (std::array<uint32_t, 4>{16, 16, 128, 128}));
        EXPECT_EQ(board.peek<uint8_t>(kGenerator1 + 48), expected->main_clock_sel);
    }
}

TEST(Vtcdriv, MappingSetsBlankingLevelsAndTheIntegerClockOnly) {
    Board board;
    // Both pokes differ from what mapping writes or a cleared block holds: the clock select must
    // drop from 1 to 0, while the counter must keep 1234.
    board.poke<uint16_t>(kGenerator1, 1234);
    board.poke<uint8_t>(kGenerator1 + 48, 1);
    vtcdriv vtc(kGenerator1);
    ASSERT_NE(vtc.VtcDrivMap(board.mem_fd()), nullptr);
    EXPECT_EQ(board.peek<uint8_t>(kGenerator1 + 48), 0);
    EXPECT_EQ((board.peek<std::array<uint32_t, 4>>(kGenerator1 + 32)),
              (std::array<uint32_t, 4>{16, 16, 128, 128}));
    EXPECT_EQ(board.peek<uint16_t>(kGenerator1), 1234);
}

TEST(Vtcdriv, ReleasedWindowIsNeverReleasedAgain) {
    Board board;
    void* reused = MAP_FAILED;
    {
        vtcdriv vtc(kGenerator1);
        void* window = vtc.VtcDrivMap(board.mem_fd());
        vtc.VtcDrivUnmap();
        EXPECT_EQ(vtc.lt8618_timing_gen_ptr, nullptr);
        // Something else now lives where the window was.
        reused = mmap(window, 0x10000, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        // Getting the same address back also shows that the first unmap really freed the window.
        ASSERT_EQ(reused, window);
        vtc.VtcDrivUnmap();
        EXPECT_EQ(vtc.VtcDrivSetFormat(5), 0);      // not mapped: nothing written
    }                                               // and the destructor
    // Had the second unmap or the destructor released this address, the store would fault.
    static_cast<volatile uint8_t*>(reused)[0] = 1;  // still mapped
    EXPECT_EQ(static_cast<uint8_t*>(reused)[0], 1);
    munmap(reused, 0x10000);
}

}  // namespace
