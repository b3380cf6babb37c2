/*
 * Holds two descriptions of the same video modes and links them by format code. Format_Timing
 * gives pixel and line lengths by row, which the transmitter steps index directly, while the
 * counter sets give the edge positions that the timing generator counts to. A lookup by code
 * yields a video_format that names its row, its clock class and its counter set. Rows are matched
 * by position alone, so their order must stay that of Format_Timing_Row, and a change to a row
 * must be carried into the counters derived from it.
 */
#include "common/lt8618/video_timing.h"

#include <iterator>

namespace video_timing {

// clang-format off
const int32_t Format_Timing[Format_Timing_Rows][Format_Timing_Columns] = {
    // H_fp H_sync H_bp H_act H_tol V_fp V_sync V_bp V_act V_tol Vic Pic_Ratio SDR DDR
    {16,   62,  60,  720,  858, 9,  6, 30,  480,  525,  2, 0x19, 0, 0},  // _480P60_
    {12,   64,  68,  720,  864, 5,  5, 39,  576,  625, 17, 0x19, 0, 0},  // _576P50_
    {110,  40, 220, 1280, 1650, 5,  5, 20,  720,  750,  4, 0x2A, 1, 0},  // _720P60_
    {440,  40, 220, 1280, 1980, 5,  5, 20,  720,  750, 19, 0x2A, 1, 0},  // _720P50_
    {1760, 40, 220, 1280, 3300, 5,  5, 20,  720,  750, 62, 0x2A, 1, 0},  // _720P30_
    {2420, 40, 220, 1280, 3960, 5,  5, 20,  720,  750, 61, 0x2A, 1, 0},  // _720P25_
    {88,   44, 148, 1920, 2200, 4,  5, 36, 1080, 1125, 16, 0x2A, 2, 1},  // _1080P60_
    {528,  44, 148, 1920, 2640, 4,  5, 36, 1080, 1125, 31, 0x2A, 2, 1},  // _1080P50_
    {88,   44, 148, 1920, 2200, 4,  5, 36, 1080, 1125, 34, 0x2A, 1, 0},  // _1080P30_
    {528,  44, 148, 1920, 2640, 4,  5, 36, 1080, 1125, 33, 0x2A, 1, 0},  // _1080P25_
    {638,  44, 148, 1920, 2750, 4,  5, 36, 1080, 1125, 32, 0x2A, 1, 0},  // _1080P24_
    {88,   44, 148, 1920, 2200, 2,  5, 15,  540,  562,  5, 0x2A, 1, 0},  // _1080i60_
    {528,  44, 148, 1920, 2640, 2,  5, 15,  540,  562, 20, 0x2A, 1, 0},  // _1080i50_
    {176,  88, 296, 3840, 4400, 8, 10, 72, 2160, 2250, 95, 0x2A, 2, 2},  // _4K30_
    {1056, 88, 296, 3840, 5280, 8, 10, 72, 2160, 2250, 94, 0x2A, 2, 2},  // _4K25_
    {40,  128,  88,  800, 1056, 1,  4, 23,  600,  628,  0, 0x19, 0, 0},  // _800x600P60_
    {24,  136, 160, 1024, 1344, 3,  6, 29,  768,  806,  0, 0x19, 1, 0},  // _1024x768P60_
};

namespace {

// Codes 1-8 and 19-21 run the generator at twice the pixel rate, 41-43 at the
// pixel rate, 51-53 at half of it (double data rate output).
//                                        tot  hs_rst de_set de_rst lines vs1 vs_set2 vs_rst2 av1 av_rst1 av2 av_rst2 trs
constexpr timing_gen_counts k1080p24  = {5500, 88, 384, 4224, 1125,  5,   0,   0, 41, 1121,   0,    0, 2};
// Edges are running sums of the row's lengths, doubled horizontally here. For this set 2 x 2640 =
// 5280 clocks per line, sync ends at 2 x 44 = 88, active video starts at 2 x (44 + 148) = 384 and
// ends at 384 + 2 x 1920 = 4224. Vertically 5 + 36 = 41 and 41 + 1080 = 1121.
constexpr timing_gen_counts k1080p25  = {5280, 88, 384, 4224, 1125,  5,   0,   0, 41, 1121,   0,    0, 2};
constexpr timing_gen_counts k1080p30  = {4400, 88, 384, 4224, 1125,  5,   0,   0, 41, 1121,   0,    0, 2};
constexpr timing_gen_counts k720p50   = {3960, 80, 520, 3080,  750,  5,   0,   0, 25,  745,   0,    0, 2};
constexpr timing_gen_counts k720p60   = {3300, 80, 520, 3080,  750,  5,   0,   0, 25,  745,   0,    0, 2};
constexpr timing_gen_counts k1080i50  = {5280, 88, 384, 4224, 1125,  5, 563, 568, 20,  560, 583, 1123, 2};
constexpr timing_gen_counts k1080i60  = {4400, 88, 384, 4224, 1125,  5, 563, 568, 20,  560, 583, 1123, 2};
constexpr timing_gen_counts k1080p50  = {2640, 44, 192, 2112, 1125,  5,   0,   0, 41, 1121,   0,    0, 1};
constexpr timing_gen_counts k1080p60  = {2200, 44, 192, 2112, 1125,  5,   0,   0, 41, 1121,   0,    0, 1};
// Horizontal counts are half the row's pixels: 5280 / 2 = 2640 and (88 + 296) / 2 = 192. Line
// counts are not halved, so active video runs from 10 + 72 = 82 to 82 + 2160 = 2242.
constexpr timing_gen_counts k2160p25  = {2640, 44, 192, 2112, 2250, 10,   0,   0, 82, 2242,   0,    0, 1};
constexpr timing_gen_counts k2160p30  = {2200, 44, 192, 2112, 2250, 10,   0,   0, 82, 2242,   0,    0, 1};

// Neighbouring codes that share a row, such as 4 and 5, differ only in the 1000/1001 flag and so
// share one counter set. The row, clock class and counters of an entry must agree, because the
// counters are already scaled for that class.
constexpr video_format kFormats[] = {
    // code row          clocks          interlaced 1000/1001 counters
    { 1, _1080P24_, clock_class_0,   false, true,  &k1080p24},
    { 2, _1080P24_, clock_class_0,   false, false, &k1080p24},
    { 3, _1080P25_, clock_class_0,   false, false, &k1080p25},
    { 4, _1080P30_, clock_class_0,   false, true,  &k1080p30},
    { 5, _1080P30_, clock_class_0,   false, false, &k1080p30},
    { 6, _720P50_,  clock_class_0,   false, false, &k720p50},
    { 7, _720P60_,  clock_class_0,   false, true,  &k720p60},
    { 8, _720P60_,  clock_class_0,   false, false, &k720p60},
    {19, _1080i50_, clock_class_0,   true,  false, &k1080i50},
    {20, _1080i60_, clock_class_0,   true,  true,  &k1080i60},
    {21, _1080i60_, clock_class_0,   true,  false, &k1080i60},
    {41, _1080P50_, clock_class_1,   false, false, &k1080p50},
    {42, _1080P60_, clock_class_1,   false, true,  &k1080p60},
    {43, _1080P60_, clock_class_1,   false, false, &k1080p60},
    {51, _4K25_,    clock_class_ddr, false, false, &k2160p25},
    {52, _4K30_,    clock_class_ddr, false, true,  &k2160p30},
    {53, _4K30_,    clock_class_ddr, false, false, &k2160p30},
};
// clang-format on

}  // namespace

// The result points into a constant table, so it stays valid for the life of the program and the
// caller must not free it.
const video_format* find_video_format(unsigned int code) {
    for (const video_format& format : kFormats)
        if (format.code == code) return &format;
    // Codes in the gaps, such as 9 or 22, end here, so callers must test for null before using the
    // result.
    return nullptr;
}

}  // namespace video_timing
