// The transmitter PLL: band set-up for the input clock, reset, and the lock
// loop.

#include <chrono>
#include <cstdio>
#include <thread>

#include "common/lt8618/lt8618_programme.h"
#include "common/lt8618/video_timing.h"

using namespace std::chrono_literals;
using namespace video_timing;

namespace {

// 81:25, 81:2C, 81:2D by clock bound, for each silicon revision.
constexpr uint8_t LT8618SXB_PLL_u3[3][3] = {
    {0x00, 0x9E, 0xAA}, {0x00, 0x9E, 0x99}, {0x00, 0x9E, 0x88}};
constexpr uint8_t LT8618SXB_PLL_u2[3][3] = {
    {0x00, 0x94, 0xAA}, {0x01, 0x94, 0x99}, {0x03, 0x94, 0x88}};
constexpr uint16_t kPllTableRegs[3] = {0x8125, 0x812C, 0x812D};

constexpr uint16_t kPllDivider = 0x812C;
constexpr uint16_t kPllControlB = 0x812B;
constexpr uint16_t kPllDdrMode = 0x812A;
constexpr uint16_t kPllReset = 0x8016;
constexpr uint16_t kPllResetB = 0x8018;
// Lock status: 82:15 bit 7 and 82:EB bit 7 set, 82:EA within its calibration range.
constexpr uint16_t kLockFlag = 0x8215, kLockCal = 0x82EA, kLockCalDone = 0x82EB;
constexpr int kLockCalLow = 0x20, kLockCalHigh = 0xFE;
constexpr int kLockPasses = 5;

}  // namespace

void lt8618_programme::reset_pll() {
    write_regs({{kPllReset, 0xF1}, {kPllResetB, 0xDC}, {kPllResetB, 0xFC}, {kPllReset, 0xF3}});
}

bool lt8618_programme::pll_locked() {
    // Restart the lock detector, then read what it found.
    write_regs({{kPllReset, 0xE3}, {kPllReset, 0xF3}});
    const int flag = read_reg(kLockFlag);
    const int cal = read_reg(kLockCal);
    const int cal_done = read_reg(kLockCalDone);
    // A failed read counts as 0xFF.
    const int flag_byte = flag & 0xFF, cal_byte = cal & 0xFF, done_byte = cal_done & 0xFF;
    return (flag_byte & 0x80) && (done_byte & 0x80) && cal_byte >= kLockCalLow &&
           cal_byte <= kLockCalHigh;
}

void lt8618_programme::LT8618SXB_PLL_setting() {
    const int32_t* row = Format_Timing[Resolution_Num];
    CLK_bound = row[Use_DDRCLK ? Clk_bound_DDR : Clk_bound_SDR];
    write_regs({{0x8123, 0x40}, {0x8124, 0x61}, {0x8126, 0x55}, {0x8129, 0x04}});

    const uint8_t* table = flag_Ver_u3 ? LT8618SXB_PLL_u3[CLK_bound] : LT8618SXB_PLL_u2[CLK_bound];
    for (int i = 0; i < 3; ++i) write_reg(kPllTableRegs[i], table[i]);
    if (flag_Ver_u3) std::printf("\r\nReg0x812d = %d\n", table[2]);

    if (!flag_Ver_u3 && Use_DDRCLK) {
        const int divider = read_reg(kPllDivider) & 0xFF;
        write_reg(kPllDivider, static_cast<uint8_t>(((divider & 0x7F) * 2) | 0x80));
    }
    if (flag_Ver_u3)
        write_regs({{0x814D, 0x09}, {0x8127, 0x66}, {0x8128, 0x88}});
    else if (Use_DDRCLK)
        write_regs({{0x814D, 0x04}, {0x8127, 0x60}, {0x8128, 0x88}});
    else
        write_regs({{0x814D, 0x00}, {0x8127, 0x60}, {0x8128, 0x00}});

    select_bank(0x81);
    const int control = read_reg(kPllControlB) & 0xFF;
    write_reg(kPllControlB, static_cast<uint8_t>(control & 0xFD));
    write_regs({{0x812E, 0x01}, {0x812F, 0x10}});
    write_regs({{0x82DE, 0x00}, {0x82DE, 0xC0}});
    reset_pll();

    select_bank(0x81);
    if (flag_Ver_u3) {
        if (Use_DDRCLK) {
            write_regs({{kPllDdrMode, 0x10}, {kPllDdrMode, 0x30}});
            std::printf("\r\nReg0x812a = %d\n", 0x30);
        } else {
            write_regs({{kPllDdrMode, 0x00}, {kPllDdrMode, 0x20}});
        }
    }

    // Always five passes; a pass that finds no lock resets the PLL again.
    for (int pass = 0; pass < kLockPasses; ++pass) {
        std::this_thread::sleep_for(10ms);
        if (pll_locked()) {
            std::printf("TXPLL Lock\n");
        } else {
            reset_pll();
            if (report_pll_reset) std::printf("TXPLL Reset\n");
        }
    }
}
