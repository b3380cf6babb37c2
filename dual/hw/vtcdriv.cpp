/*
 * Programs a memory-mapped video timing generator from a format code. Mapping puts the block in a
 * basic state with blanking levels and the integer-rate clock, and VtcDrivSetFormat then looks the
 * code up and copies its counters and clock selects into the registers. Both paths share
 * lt8618_timing_gen_ptr, which is null whenever no window is held.
 */
#include "dual/hw/vtcdriv.h"

#include <cstdio>
#include <iostream>
#include <utility>

#include "common/lt8618/video_timing.h"
#include "platform/physmem.h"

namespace {

constexpr uint32_t kLumaBlank = 16;
constexpr uint32_t kChromaBlank = 128;

// Where each counter of a format goes in the block.
using counter_field =
    std::pair<uint16_t lt8618_timing_gen_str::*, uint16_t video_timing::timing_gen_counts::*>;
// Pointers to members let one loop copy all the counters. Both sides are uint16_t throughout, so a
// mismatched pair would still compile and send a count to the wrong register.
constexpr counter_field kCounterFields[] = {
    {&lt8618_timing_gen_str::int_line_pix_count_tot,
     &video_timing::timing_gen_counts::pix_count_tot},
    {&lt8618_timing_gen_str::int_line_hs_rst_count, &video_timing::timing_gen_counts::hs_rst},
    {&lt8618_timing_gen_str::int_line_de_set_count, &video_timing::timing_gen_counts::de_set},
    {&lt8618_timing_gen_str::int_line_de_rst_count, &video_timing::timing_gen_counts::de_rst},
    {&lt8618_timing_gen_str::int_total_line_count, &video_timing::timing_gen_counts::total_line},
    {&lt8618_timing_gen_str::int_vs_rst1_count, &video_timing::timing_gen_counts::vs_rst1},
    {&lt8618_timing_gen_str::int_vs_set2_count, &video_timing::timing_gen_counts::vs_set2},
    {&lt8618_timing_gen_str::int_vs_rst2_count, &video_timing::timing_gen_counts::vs_rst2},
    {&lt8618_timing_gen_str::int_av_set1_count, &video_timing::timing_gen_counts::av_set1},
    {&lt8618_timing_gen_str::int_av_rst1_count, &video_timing::timing_gen_counts::av_rst1},
    {&lt8618_timing_gen_str::int_av_set2_count, &video_timing::timing_gen_counts::av_set2},
    {&lt8618_timing_gen_str::int_av_rst2_count, &video_timing::timing_gen_counts::av_rst2},
    {&lt8618_timing_gen_str::int_trs_px_count, &video_timing::timing_gen_counts::trs_px},
};

void write_blanking_levels(lt8618_timing_gen_str& block) {
    platform::reg_write(block.luma_0, kLumaBlank);
    platform::reg_write(block.luma_1, kLumaBlank);
    platform::reg_write(block.chroma_0, kChromaBlank);
    platform::reg_write(block.chroma_1, kChromaBlank);
}

}  // namespace

vtcdriv::vtcdriv(unsigned int base) : lt8618_timing_gen_addr(base) {
    // The program's numbers on standard output are hexadecimal from here on.
    std::cout << "[ vtcdriv ] VtcDriverAddr: 0x" << std::hex << base << std::endl;
}

vtcdriv::~vtcdriv() { VtcDrivUnmap(); }

lt8618_timing_gen_str* vtcdriv::VtcDrivMap(int fd) {
    // A second map call gives up the old window before the pointer is overwritten.
    VtcDrivUnmap();
    lt8618_timing_gen_ptr = static_cast<lt8618_timing_gen_str*>(platform::map_physical(
        fd, lt8618_timing_gen_addr, platform::kRegisterWindowSize, "video timing generator"));
    platform::reg_write(lt8618_timing_gen_ptr->main_clock_sel, 0);
    write_blanking_levels(*lt8618_timing_gen_ptr);
    return lt8618_timing_gen_ptr;
}

void vtcdriv::VtcDrivUnmap() {
    platform::unmap_physical(lt8618_timing_gen_ptr, platform::kRegisterWindowSize);
    lt8618_timing_gen_ptr = nullptr;
}

int vtcdriv::VtcDrivSetFormat(unsigned int code) {
    std::cout << "[ vtcdriv ] Set Format " << std::hex << code << std::endl;
    const video_timing::video_format* format = video_timing::find_video_format(code);
    // The lookup comes before the mapping check, so an unknown code returns 0 without the message
    // on standard error, mapped or not.
    if (format == nullptr) return 0;
    if (lt8618_timing_gen_ptr == nullptr) {
        std::fprintf(stderr, "video timing generator at 0x%x is not mapped\n",
                     lt8618_timing_gen_addr);
        return 0;
    }
    // Set only after both checks, so a rejected code leaves the last accepted one in place.
    format_code = code;
    lt8618_timing_gen_str& block = *lt8618_timing_gen_ptr;
    const video_timing::timing_gen_counts& c = *format->counts;
    using platform::reg_write;
    // Registers are written one by one rather than as a whole block, which leaves freq_sel and
    // lt8618_rst as they were.
    for (const auto& [block_field, count] : kCounterFields) reg_write(block.*block_field, c.*count);
    reg_write(block.rez0, 0);
    // The clock class settles two registers: clock_class_0 gives clock_sel 0 and output_ddr_en 0,
    // clock_class_ddr gives 1 and 1, and any other class gives 1 and 0. Code 5 is tested as the
    // first case, 53 as the second and 43 as the third.
    reg_write(block.clock_sel, format->clocks != video_timing::clock_class_0 ? 1 : 0);
    reg_write(block.output_ddr_en, format->clocks == video_timing::clock_class_ddr ? 1 : 0);
    // Written again although mapping has set them, so the levels are right whatever the block held
    // before this call.
    write_blanking_levels(block);
    // This alone separates codes with equal counters: code 4 writes 1 and code 5 writes 0.
    reg_write(block.main_clock_sel, format->fractional_rate ? 1 : 0);
    // Both lines print values read back from the registers, not the ones just computed.
    std::printf("MainClockRateSel = %x\n", platform::reg_read(block.main_clock_sel));
    std::printf("ClockSel = %x\n", platform::reg_read(block.clock_sel));
    return 1;
}
