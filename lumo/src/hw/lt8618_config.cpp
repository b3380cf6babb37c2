// Programming the 4K output for a video format code: timing generator, then
// the transmitter's programme, then what the transmitter measures.

#include <chrono>
#include <cstdio>
#include <thread>

#include "common/lt8618/lt8618_regs.h"
#include "common/lt8618/video_timing.h"
#include "lumo/src/hw/lt8618.h"
#include "platform/physmem.h"

using namespace std::chrono_literals;
using namespace video_timing;

using namespace lt8618_regs;

namespace {

// In 8-bit limited-range YCbCr, luma 16 is black and chroma 128 is no colour, so the two together
// give a black picture.
constexpr uint32_t kLumaBlank = 16, kChromaBlank = 128;
// This board's generator counts one transfer per pixel clock for every code.
constexpr uint16_t kTransfersPerClock = 1;

// What the 4K program prints before each step of the transmitter's programme.
const char* step_heading(lt8618_programme::programme_step step) {
    using enum lt8618_programme::programme_step;
    switch (step) {
        case logic_reset:
            return "LT8618SXB_RST_PD_Init";
        case input_analog:
            return "LT8618SX_TTL_Input_Analog";
        case input_digital:
            return "LT8618SX_TTL_Input_Digtal";
        case pll:
            return "LT8618SXB_PLL_setting";
        case audio:
            // puts adds a newline of its own, so this heading and the tx_phy one are followed by
            // an empty line.
            return "LT8618SXB_Audio_setting\n";
        case csc:
            return "LT8618SXB_CSC_setting";
        case avi:
            return "LT8618SXB_AVI_setting";
        case timing:
            return "LT8618SXB_BT_Timing_setting";
        case tx_phy:
            return "LT8618SXB_TX_Phy\n";
        // Steps without a heading, such as chip_id, give null here, and before_step then prints
        // nothing.
        default:
            return nullptr;
    }
}

}  // namespace

// Looks the code up before writing anything: a code of zero or less, or one without a table entry,
// returns false and leaves registers, members, lines and width as they were. On success it also
// stores the clock, interlace and table-row values that later steps use, for example in
// LT8618SX_TTL_Input_Digtal, so it must run before bring_up_transmitter.
bool lt8618::program_timing_generator(int vid_format, int& lines, int& width) {
    const video_format* format = vid_format > 0 ? find_video_format(vid_format) : nullptr;
    if (format == nullptr) return false;
    lt8618_timing_gen_str& g = *lt8618_timing_gen_ptr;
    const timing_gen_counts& c = *format->counts;
    using platform::reg_write;
    reg_write(g.int_line_pix_count_tot, c.pix_count_tot);
    reg_write(g.int_line_hs_rst_count, c.hs_rst);
    reg_write(g.int_line_de_set_count, c.de_set);
    reg_write(g.int_line_de_rst_count, c.de_rst);
    reg_write(g.int_total_line_count, c.total_line);
    reg_write(g.int_vs_rst1_count, c.vs_rst1);
    reg_write(g.int_vs_set2_count, c.vs_set2);
    reg_write(g.int_vs_rst2_count, c.vs_rst2);
    reg_write(g.int_av_set1_count, c.av_set1);
    reg_write(g.int_av_rst1_count, c.av_rst1);
    reg_write(g.int_av_set2_count, c.av_set2);
    reg_write(g.int_av_rst2_count, c.av_rst2);
    reg_write(g.int_trs_px_count, kTransfersPerClock);
    // The two bits give three cases: clock_class_0 writes 0 and 0, clock_class_ddr writes 1 and 1,
    // and any other class writes 1 and 0.
    reg_write(g.clock_sel, format->clocks != clock_class_0 ? 1 : 0);
    reg_write(g.output_ddr_en, format->clocks == clock_class_ddr ? 1 : 0);
    video_format_inter = format->interlaced;
    Use_DDRCLK = format->clocks == clock_class_ddr;
    Resolution_Num = format->row;
    const int32_t* row = Format_Timing[Resolution_Num];
    VIC_Num = static_cast<uint8_t>(row[Vic]);
    // The bound has one column per data rate, so Use_DDRCLK must already hold this format's value
    // when the column is picked.
    CLK_bound = row[Use_DDRCLK ? Clk_bound_DDR : Clk_bound_SDR];
    lines = row[V_act];
    width = row[H_act];
    return true;
}

void lt8618::LT8618SXB_RST_PD_Init() {
    std::puts("register bank MIPI Rx logic");
    write_reg(kRxLogicReset, 0x00);
    std::puts("Reset TTL video process");
    const lt8618_reg reset[] = {
        {kLogicReset, kLogicResetAssert},   // TTL video process into reset
        {kLogicReset, kLogicResetRelease},  // and out again
    };
    // The order of the entries matters: assert comes before release, so the video process ends up
    // running, not held in reset.
    write_regs(reset);
}

// Both modes come from the flags that program_timing_generator stored for the current format. A
// single-rate progressive format, for instance, writes 0x40 as clock mode and 0x00 as sync mode.
void lt8618::LT8618SX_TTL_Input_Digtal() {
    const uint8_t clock_mode = Use_DDRCLK ? kInputClockDdr : 0x40;
    const uint8_t sync_mode = video_format_inter ? 0x90 : 0x00;
    const lt8618_reg steps[] = {
        {kInputMode, 0x80},             // TTL input
        {kInputDigital45, 0x30},        // input bus mapping
        {kInputDigital46, 0x00},        // input bus mapping
        {kInputDigital50, 0x00},        // input set-up
        {kInputClockMode, clock_mode},  // single or double data rate
        {kInputDigital51, 0x00},        // input set-up
        {kInputSyncMode, sync_mode},    // sync, progressive or interlaced
    };
    write_regs(steps);
}

void lt8618::before_step(programme_step step) {
    if (const char* heading = step_heading(step)) std::puts(heading);
}

// Runs once the step is over, so the chip version is reported from flag_Ver_u3 as it stands after
// the chip_id step.
void lt8618::after_step(programme_step step) {
    if (step == programme_step::chip_id)
        std::puts(flag_Ver_u3 ? "CHIP ID U3" : "CHIP ID U2");
    else if (step == programme_step::avi)
        std::printf("\r\nVIC_num = %d\n", VIC_Num);
}

// Builds one output line over several calls: index 0 starts it with the label, later ones append,
// and index 2 ends it. Values 1, 2 and 0x1f print as "1 2 1f", in hex without padding.
void lt8618::chip_id_read(int index, int value) {
    std::printf(index == 0 ? "\n\nLT8618SXB Chip ID = %x" : " %x", value);
    if (index == 2) std::printf("\r\n \n");
}

void lt8618::bring_up_transmitter() {
    std::puts("lt8618_config");
    // Reset pulse: the register holds 0 for at least 100 ms, then 1 for another 100 ms before the
    // programme starts.
    platform::reg_write_traced(lt8618_timing_gen_ptr->lt8618_rst, 0);
    std::this_thread::sleep_for(100ms);
    platform::reg_write_traced(lt8618_timing_gen_ptr->lt8618_rst, 1);
    std::this_thread::sleep_for(100ms);
    std::puts("lt8618 reset");
    run_format_programme();
}

bool lt8618::LT8618SX_Video_check(int lines, int width) {
    // The measurement registers are read from the video bank, so it has to be selected before the
    // first read.
    select_bank(kBankVideo);
    vs_width = static_cast<uint16_t>(read_reg(kMeasVSync));
    hs_width = static_cast<uint16_t>(read_word(kMeasHSync));
    vbp = static_cast<uint16_t>(read_reg(kMeasVBackPorch));
    vfp = static_cast<uint16_t>(read_reg(kMeasVFrontPorch));
    hbp = static_cast<uint16_t>(read_word(kMeasHBackPorch));
    hfp = static_cast<uint16_t>(read_word(kMeasHFrontPorch));
    v_tal = static_cast<uint16_t>(read_word(kMeasVTotal));
    h_tal = static_cast<uint16_t>(read_word(kMeasHTotal));
    v_act = static_cast<uint16_t>(read_word(kMeasVActive));
    h_act = static_cast<uint16_t>(read_word(kMeasHActive));
    std::puts("Read LT8618SXB Video Check:");
    std::printf("h_fp = %d\n", hfp);
    std::printf("hs_width = %d\n", hs_width);
    std::printf("hbp = %d\n", hbp);
    std::printf("h_act = %d\n", h_act);
    std::printf("h_tal = %d\n", h_tal);
    std::printf("vfp = %d\n", vfp);
    std::printf("vs_width = %d\n", vs_width);
    std::printf("vbp = %d\n", vbp);
    std::printf("v_act = %d\n", v_act);
    std::printf("v_tal = %d\n", v_tal);
    v_act_cal = v_act;
    // Despite its name, h_tal_cal takes the active width, not the total. With 1920x1080 active
    // inside 2200x1125, the values compared are 1080 and 1920. Porches, sync widths and totals are
    // stored and printed but do not affect the result.
    h_tal_cal = h_act;
    const bool match = v_act_cal == lines && h_tal_cal == width;
    std::printf(match ? "v_count match v_act_cal:%d h_tal_cal:%d\n"
                      : "v_count unmatch v_act_cal:%d h_tal_cal:%d\n",
                v_act_cal, h_tal_cal);
    return match;
}

// Returns true only when the measured active size equals the format's. False means either an
// unknown format code or a mismatch; in the second case the transmitter stays programmed. A known
// format blocks the caller for at least 300 ms, from three waits of 100 ms.
bool lt8618::lt8618_config(int vid_format, bool m_rate, bool) {
    bool glow = true;
    int capture_mode = 0;
    get_webUI(glow, capture_mode);
    lt8618_timing_gen_str& g = *lt8618_timing_gen_ptr;
    platform::reg_write(g.luma_0, kLumaBlank);
    platform::reg_write(g.luma_1, kLumaBlank);
    platform::reg_write(g.chroma_0, kChromaBlank);
    platform::reg_write(g.chroma_1, kChromaBlank);

    std::puts("IDT 6965 config start");
    open_bus(i2c_file);
    // The clock selection is written only when it differs from the remembered one. This happens
    // before the format lookup, so a call that fails on its format code has still switched the
    // clock and remembered it.
    if (m_rate != m_rate_config) {
        platform::reg_write_traced(g.main_clock_sel, m_rate ? 1 : 0);
        m_rate_config = m_rate;
    }
    int lines = 0, width = 0;
    if (!program_timing_generator(vid_format, lines, width)) {
        // The bus is open by now, so this early exit has to close it as the normal one does. The
        // transmitter has not been reset at this point.
        close_bus();
        return false;
    }
    bring_up_transmitter();
    // The measurement is taken 100 ms after the programme ends, not straight after its last write.
    std::this_thread::sleep_for(100ms);
    const bool match = LT8618SX_Video_check(lines, width);
    close_bus();
    return match;
}
