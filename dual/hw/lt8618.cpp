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

constexpr int kChipIdU3 = 0xE2;
constexpr uint16_t kI2cEnable = 0x80EE;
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
    write_regs({{0x800A, 0xF0},
                {0x8245, 0x60},
                {0x8246, 0x00},
                {0x8250, 0x00},
                {0x824F, static_cast<uint8_t>(Use_DDRCLK ? 0x80 : 0x00)},
                {0x8251, 0x42},
                {0x8248, static_cast<uint8_t>(video_format_inter ? 0x98 : 0x08)}});
    std::printf(video_format_inter ? "\n video is interlaced \n" : "\n video is not interlaced \n");
}

uint8_t lt8618::GetResolutionNum(unsigned int code) {
    const video_format* format = find_video_format(code);
    return format != nullptr ? format->row : _1080P60_;
}

int lt8618::lt8618SetVideoFormat(unsigned int code, bool rgb, int) {
    std::cout << "[ lt8618 ] Set Format " << std::hex << code << std::endl;
    const video_format* format = find_video_format(code);
    if (format == nullptr) return 0;

    format_code = code;
    rgb_format = rgb;
    vtc.VtcDrivSetFormat(code);
    Resolution_Num = GetResolutionNum(code);
    Use_DDRCLK = format->clocks == clock_class_ddr;
    CLK_bound = Format_Timing[Resolution_Num][Use_DDRCLK ? Clk_bound_DDR : Clk_bound_SDR];
    VIC_Num = static_cast<uint8_t>(Format_Timing[Resolution_Num][Vic]);
    video_format_inter = format->interlaced;
    // A new programme starts from an unknown bank.
    forget_bank();

    std::printf("[ lt8618 ] Reset I2C \n");
    write_reg(kI2cEnable, 0x01);

    std::cout << "I2CAddr before video check          : 0x" << std::hex
              << static_cast<unsigned>(i2c_addr) << std::endl;
    std::printf("CHIP ID U3\n");
    select_bank(0x80);
    const int id0 = read_reg(kChipId0);
    const int id1 = read_reg(kChipId1);
    const int id2 = read_reg(kChipId2);
    std::cout << "[ lt8618 ] Chip ID " << std::hex << id0 << id1 << id2 << std::endl;
    flag_Ver_u3 = read_reg(kChipId2) == kChipIdU3;

    LT8618SXB_RST_PD_Init();
    LT8618SX_TTL_Input_Analog();
    LT8618SX_TTL_Input_Digtal();
    std::this_thread::sleep_for(1s);
    LT8618SXB_PLL_setting();
    LT8618SXB_Audio_setting();
    LT8618SXB_CSC_setting();
    LT8618SXB_AVI_setting();
    LT8618SXB_BT_Timing_setting();
    if (flag_Ver_u3) {
        std::printf("LT8618SXB_U3 Phase_config\n");
        LT8618SX_Phase();
    } else {
        std::printf("LT8618SXB_U2 Phase_config\n");
        LT8618SXB_Phase_config();
    }
    LT8618SXB_RST_PD_Init();
    LT8618SXB_TX_Phy();
    std::this_thread::sleep_for(100ms);
    return LT8618SX_Video_check();
}

int lt8618::LT8618SX_Video_check() {
    select_bank(0x82);
    std::cout << "[ lt8618 ] I2CAddr         : 0x" << std::hex << static_cast<unsigned>(i2c_addr)
              << std::endl;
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
    h_tal_cal = h_act;

    const int32_t* row = Format_Timing[Resolution_Num];
    if (v_act_cal == row[V_act] && h_tal_cal == row[H_act] + kMeasuredWidthExtra) {
        std::printf("\nv_count match v_act_cal:%d h_tal_cal:%d\n", v_act_cal, h_tal_cal);
        return 1;
    }
    std::printf("\nv_count unmatch v_act_cal:%d h_tal_cal:%d\n", v_act_cal, h_tal_cal);
    return 0;
}
