#pragma once

#include <cstddef>
#include <cstdint>

// Register block of one output's video timing generator in the programmable
// logic (little-endian; natural alignment gives the hardware offsets).
struct lt8618_timing_gen_str {
    uint16_t int_line_pix_count_tot;  // clocks per line
    uint16_t int_line_hs_rst_count;   // horizontal sync ends (starts at clock 0)
    uint16_t int_line_de_set_count;   // active video starts
    uint16_t int_line_de_rst_count;   // active video ends
    uint16_t int_total_line_count;    // lines per frame
    uint16_t int_vs_rst1_count;       // vertical sync of field 1 ends (starts at line 0)
    uint16_t int_vs_set2_count;       // vertical sync of field 2 starts (0 when progressive)
    uint16_t int_vs_rst2_count;       // vertical sync of field 2 ends (0 when progressive)
    uint16_t int_av_set1_count;       // first active line of field 1
    uint16_t int_av_rst1_count;       // line after the last active line of field 1
    uint16_t int_av_set2_count;       // first active line of field 2 (0 when progressive)
    uint16_t int_av_rst2_count;       // line after the last active line of field 2
    uint16_t int_trs_px_count;
    uint16_t rez0;
    uint8_t clock_sel;  // 1: the fast clock (every class but 0)
    uint8_t freq_sel;
    uint8_t lt8618_rst;
    uint8_t output_ddr_en;  // 1: double data rate output
    uint32_t luma_0;        // blanking levels of the picture
    uint32_t luma_1;
    uint32_t chroma_0;
    uint32_t chroma_1;
    uint8_t main_clock_sel;  // 1: the 1000/1001 clock
};
static_assert(offsetof(lt8618_timing_gen_str, int_trs_px_count) == 24);
static_assert(offsetof(lt8618_timing_gen_str, clock_sel) == 28);
static_assert(offsetof(lt8618_timing_gen_str, output_ddr_en) == 31);
static_assert(offsetof(lt8618_timing_gen_str, luma_0) == 32);
static_assert(offsetof(lt8618_timing_gen_str, chroma_1) == 44);
static_assert(offsetof(lt8618_timing_gen_str, main_clock_sel) == 48);
