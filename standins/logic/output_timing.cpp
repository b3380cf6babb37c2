#include "logic_model/output_timing.h"

#include <cstring>

#include "common/lt8618/timing_gen.h"

namespace logic_model {

std::chrono::nanoseconds OutputTiming::frame_period(uint32_t clock_hz) const {
    if (!programmed() || clock_hz == 0) return std::chrono::nanoseconds{0};
    return std::chrono::nanoseconds{clocks_per_frame * 1000000000 / clock_hz};
}

OutputTiming read_output_timing(const uint8_t* generator) {
    lt8618_timing_gen_str g;
    // One copy of the block: the fields a program writes between two frames
    // belong together.
    std::memcpy(&g, generator, sizeof g);
    // Clocks per pixel: without the clock select every second clock carries
    // a pixel; a double-data-rate output carries two per clock.
    const unsigned twice_pixels_per_clock = (g.clock_sel != 0 ? 2 : 1) * (g.output_ddr_en ? 2 : 1);
    OutputTiming t;
    if (g.int_line_de_rst_count > g.int_line_de_set_count)
        t.width = (g.int_line_de_rst_count - g.int_line_de_set_count) * twice_pixels_per_clock / 2;
    t.interlaced = g.int_vs_set2_count != 0;
    if (g.int_av_rst1_count > g.int_av_set1_count)
        t.height = g.int_av_rst1_count - g.int_av_set1_count;
    if (t.interlaced)
        t.height += g.int_av_rst2_count > g.int_av_set2_count
                        ? g.int_av_rst2_count - g.int_av_set2_count
                        : 0;
    t.clocks_per_frame = uint64_t{g.int_line_pix_count_tot} * g.int_total_line_count;
    return t;
}

}  // namespace logic_model
