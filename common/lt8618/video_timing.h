#pragma once

#include <cstdint>

// The video timings the outputs run and what each supported video format code
// needs from the hardware.
namespace video_timing {

// Rows of Format_Timing; the row numbers are fixed.
enum Format_Timing_Row : uint8_t {
    _480P60_,
    _576P50_,
    _720P60_,
    _720P50_,
    _720P30_,
    _720P25_,
    _1080P60_,
    _1080P50_,
    _1080P30_,
    _1080P25_,
    _1080P24_,
    _1080i60_,
    _1080i50_,
    _4K30_,
    _4K25_,
    _800x600P60_,
    _1024x768P60_,
    Format_Timing_Rows
};

// Columns: horizontal values in pixels, vertical ones in lines per field;
// Pic_Ratio is data byte 2 of the AVI infoframe; the clock bounds index the
// transmitter's PLL tables (Clk_bound_DDR when the output is double data rate).
enum Format_Timing_Column : uint8_t {
    H_fp,
    H_sync,
    H_bp,
    H_act,
    H_tol,
    V_fp,
    V_sync,
    V_bp,
    V_act,
    V_tol,
    Vic,
    Pic_Ratio,
    Clk_bound_SDR,
    Clk_bound_DDR,
    Format_Timing_Columns
};

extern const int32_t Format_Timing[Format_Timing_Rows][Format_Timing_Columns];

// Counters of the timing generator for one format, in generator clocks (from
// the start of horizontal sync) and lines (from the start of vertical sync of
// field 1); the second field's counters are 0 when progressive.
struct timing_gen_counts {
    uint16_t pix_count_tot, hs_rst, de_set, de_rst;
    uint16_t total_line, vs_rst1, vs_set2, vs_rst2;
    uint16_t av_set1, av_rst1, av_set2, av_rst2;
    uint16_t trs_px;
};

// Clock class 2 is double data rate output; every class but 0 selects the
// generator's fast clock.
enum clock_class : uint8_t { clock_class_0, clock_class_1, clock_class_ddr };

// One supported video format code.
struct video_format {
    uint32_t code;
    Format_Timing_Row row;
    clock_class clocks;
    bool interlaced;
    bool fractional_rate;  // a 1000/1001 rate: the generator selects that clock
    const timing_gen_counts* counts;
};

// The format of an accepted code (1-8, 19-21, 41-43, 51-53), or null.
const video_format* find_video_format(unsigned int code);

// The transmitter reports the active width four pixels longer than it is.
constexpr int kMeasuredWidthExtra = 4;

}  // namespace video_timing
