/*
 * Brings one transmitter and the timing generator in front of it to a video format, then judges
 * success by what the chip itself measures. lt8618SetVideoFormat looks the code up, sets the
 * generator, fills the state that the later steps read, and runs the programme inherited from
 * lt8618_programme. The overrides here supply the board's input set-up and the log lines of that
 * programme. LT8618SX_Video_check then compares the measurement with the table row chosen earlier,
 * so its verdict is meaningful only after a format has been set.
 */
#include "dual/hw/lt8618.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <thread>

#include "common/lt8618/lt8618_regs.h"
#include "common/lt8618/video_timing.h"

using namespace std::chrono_literals;
using namespace video_timing;
using namespace lt8618_regs;

namespace {

// Register 0x60 of the clock synthesiser: the output's signalling on this board.
constexpr uint8_t kClockOutputConfig = 0x33, kClockOutputConfigMask = 0xF3;

}  // namespace

lt8618::lt8618(unsigned int mem_base, const char* i2c_file_path, unsigned char addr)
    : lt8618_programme(addr), i2c_file(i2c_file_path), vtc(mem_base) {
    std::cout << "[ lt8618 ] I2CFile         : " << i2c_file << std::endl;
    std::cout << "[ lt8618 ] I2CAddr         : 0x" << std::hex << static_cast<unsigned>(i2c_addr)
              << std::endl;
}

void lt8618::llt8618Init(int fd) { vtc.VtcDrivMap(fd); }

void lt8618::lt8618Deint() { vtc.VtcDrivUnmap(); }

int lt8618::Idt6965_Iic_SetMask(unsigned char IicSlaveAddress, unsigned int OutFreq,
                                bool Isfractional) {
    return program_clock_synth(IicSlaveAddress, OutFreq, Isfractional, kClockOutputConfig,
                               kClockOutputConfigMask);
}

void lt8618::LT8618SX_TTL_Input_Digtal() {
    // Both choices come from members that lt8618SetVideoFormat fills in before it runs the
    // programme. Interlaced input differs from progressive in bits 7 and 4 of the sync register
    // (0x98 against 0x08).
    const uint8_t clock_mode = Use_DDRCLK ? kInputClockDdr : 0x00;
    const uint8_t sync_mode = video_format_inter ? 0x98 : 0x08;
    const lt8618_reg steps[] = {
        {kInputMode, 0xF0},             // TTL input
        {kInputDigital45, 0x60},        // input bus mapping
        {kInputDigital46, 0x00},        // input bus mapping
        {kInputDigital50, 0x00},        // input set-up
        {kInputClockMode, clock_mode},  // single or double data rate
        {kInputDigital51, 0x42},        // input set-up
        {kInputSyncMode, sync_mode},    // sync, progressive or interlaced
    };
    write_regs(steps);
    std::printf(video_format_inter ? "\n video is interlaced \n" : "\n video is not interlaced \n");
}

uint8_t lt8618::GetResolutionNum(unsigned int code) {
    const video_format* format = find_video_format(code);
    // An unknown code falls back to the 1080p60 row. lt8618SetVideoFormat has already returned by
    // then, so the fallback matters to direct callers only.
    return format != nullptr ? format->row : _1080P60_;
}

int lt8618::lt8618SetVideoFormat(unsigned int code, bool rgb, int) {
    std::cout << "[ lt8618 ] Set Format " << std::hex << code << std::endl;
    const video_format* format = find_video_format(code);
    // Leaving before the first assignment keeps the members describing the last accepted format.
    if (format == nullptr) return 0;

    // Everything down to video_format_inter has to be in place before run_format_programme: the
    // input set-up reads Use_DDRCLK and video_format_inter, and the check afterwards picks its
    // expected size by Resolution_Num.
    format_code = code;
    rgb_format = rgb;
    vtc.VtcDrivSetFormat(code);
    Resolution_Num = GetResolutionNum(code);
    Use_DDRCLK = format->clocks == clock_class_ddr;
    CLK_bound = Format_Timing[Resolution_Num][Use_DDRCLK ? Clk_bound_DDR : Clk_bound_SDR];
    VIC_Num = static_cast<uint8_t>(Format_Timing[Resolution_Num][Vic]);
    video_format_inter = format->interlaced;
    run_format_programme();
    // The chip gets 100 ms with the new input before it is measured.
    std::this_thread::sleep_for(100ms);
    return LT8618SX_Video_check();
}

// Only logs; no register is touched here.
void lt8618::before_step(programme_step step) {
    if (step == programme_step::i2c_enable) {
        std::printf("[ lt8618 ] Reset I2C \n");
    } else if (step == programme_step::chip_id) {
        std::cout << "I2CAddr before video check          : 0x" << std::hex
                  << static_cast<unsigned>(i2c_addr) << std::endl;
        std::printf("CHIP ID U3\n");
    }
}

void lt8618::chip_id_read(int index, int value) {
    chip_id_[index] = value;
    // Index 2 is the last byte of the id, so the whole id is printed once. It is not compared with
    // an expected value.
    if (index == 2)
        std::cout << "[ lt8618 ] Chip ID " << std::hex << chip_id_[0] << chip_id_[1] << chip_id_[2]
                  << std::endl;
}

int lt8618::LT8618SX_Video_check() {
    select_bank(kBankVideo);
    std::cout << "[ lt8618 ] I2CAddr         : 0x" << std::hex << static_cast<unsigned>(i2c_addr)
              << std::endl;
    // This first reading of the total width is only logged; the values used below come from
    // read_measurement.
    std::printf("\r\nh_total_before = %d\n", read_reg(kMeasuredHTotal));
    const measured_timing measured = read_measurement();
    h_tal = static_cast<uint16_t>(measured.h_total);
    v_act = static_cast<uint16_t>(measured.v_active);
    h_act = static_cast<uint16_t>(measured.h_active);
    std::printf("Read LT8618SXB Video Check:\n");
    std::printf("\r\nh_total = %d\n", h_tal);
    std::printf("\r\nh_active = %d\n", h_act);
    std::printf("\r\nv_active = %d\n", v_act);
    v_act_cal = v_act;
    // Despite its name, h_tal_cal takes the active width, which is what the comparison below
    // needs. The total width is logged but takes no part in the verdict.
    h_tal_cal = h_act;

    const int32_t* row = Format_Timing[Resolution_Num];
    // Both sizes must match exactly. The chip's width reading is expected to exceed the table's
    // active width by kMeasuredWidthExtra, while the height is compared as it is.
    if (v_act_cal == row[V_act] && h_tal_cal == row[H_act] + kMeasuredWidthExtra) {
        std::printf("\nv_count match v_act_cal:%d h_tal_cal:%d\n", v_act_cal, h_tal_cal);
        return 1;
    }
    std::printf("\nv_count unmatch v_act_cal:%d h_tal_cal:%d\n", v_act_cal, h_tal_cal);
    return 0;
}
