// The transmitter PLL: band set-up for the input clock, reset, and the lock
// loop.

#include <chrono>
#include <cstdio>
#include <thread>

#include "common/lt8618/lt8618_programme.h"
#include "common/lt8618/lt8618_regs.h"
#include "common/lt8618/video_timing.h"

using namespace std::chrono_literals;
using namespace video_timing;
using namespace lt8618_regs;

namespace {

// kPllBand, kPllDivider, kPllRange by clock bound, for each silicon revision.
constexpr uint8_t LT8618SXB_PLL_u3[3][3] = {
    {0x00, 0x9E, 0xAA}, {0x00, 0x9E, 0x99}, {0x00, 0x9E, 0x88}};
constexpr uint8_t LT8618SXB_PLL_u2[3][3] = {
    {0x00, 0x94, 0xAA}, {0x01, 0x94, 0x99}, {0x03, 0x94, 0x88}};
constexpr uint16_t kPllTableRegs[3] = {kPllBand, kPllDivider, kPllRange};
constexpr int kLockPasses = 5;

constexpr lt8618_reg kPllSetup[] = {
    {kPllCtrl23, 0x40},  // PLL set-up 1
    {kPllCtrl24, 0x61},  // PLL set-up 2
    {kPllCtrl26, 0x55},  // PLL set-up 3
    {kPllCtrl29, 0x04},  // PLL set-up 4
};

// Phase detector and PLL mode by silicon and input clock.
constexpr lt8618_reg kPllModeU3[] = {
    {kPhaseDetect, 0x09},      // detector for U3
    {kPhase, kPhaseBase + 6},  // starting phase 6
    {kPllCtrl28, 0x88},        // PLL mode for U3
};
constexpr lt8618_reg kPllModeU2Ddr[] = {
    {kPhaseDetect, 0x04},  // detector for a double-data-rate input
    {kPhase, kPhaseBase},  // starting phase 0
    {kPllCtrl28, 0x88},    // PLL mode for a double-data-rate input
};
constexpr lt8618_reg kPllModeU2Sdr[] = {
    {kPhaseDetect, 0x00},  // detector for a single-data-rate input
    {kPhase, kPhaseBase},  // starting phase 0
    {kPllCtrl28, 0x00},    // PLL mode for a single-data-rate input
};

constexpr lt8618_reg kPllEnable[] = {
    {kPllCtrl2E, 0x01},      // PLL set-up 5
    {kPllCtrl2F, 0x10},      // PLL set-up 6
    {kPllCalControl, 0x00},  // calibration restart: off
    {kPllCalControl, 0xC0},  // and on again
};

constexpr lt8618_reg kPllResetSteps[] = {
    {kPllReset, kPllResetAssert},     // PLL into reset
    {kPllResetB, kPllResetBAssert},   // PLL second reset into reset
    {kPllResetB, kPllResetBRelease},  // and out again
    {kPllReset, kPllResetRelease},    // PLL out of reset
};

constexpr lt8618_reg kLockDetectRestart[] = {
    {kPllReset, kPllLockDetectRestart},  // lock detector into reset
    {kPllReset, kPllResetRelease},       // and out again
};

// U3: the PLL's double-data-rate switch, toggled into place.
constexpr lt8618_reg kPllDdrU3[] = {{kPllDdrMode, 0x10}, {kPllDdrMode, 0x30}};
constexpr lt8618_reg kPllSdrU3[] = {{kPllDdrMode, 0x00}, {kPllDdrMode, 0x20}};

}  // namespace

void lt8618_programme::reset_pll() { write_regs(kPllResetSteps); }

bool lt8618_programme::pll_locked() {
    // Restart the lock detector, then read what it found.
    write_regs(kLockDetectRestart);
    const int flag = read_reg(kPllLockFlag);
    const int cal = read_reg(kPllCalValue);
    const int cal_done = read_reg(kPllCalDone);
    // A failed read counts as 0xFF.
    const int flag_byte = flag & 0xFF, cal_byte = cal & 0xFF, done_byte = cal_done & 0xFF;
    return (flag_byte & kPllLockedBit) && (done_byte & kPllLockedBit) && cal_byte >= kPllCalLow &&
           cal_byte <= kPllCalHigh;
}

void lt8618_programme::LT8618SXB_PLL_setting() {
    const int32_t* row = Format_Timing[Resolution_Num];
    CLK_bound = row[Use_DDRCLK ? Clk_bound_DDR : Clk_bound_SDR];
    write_regs(kPllSetup);

    const uint8_t* table = flag_Ver_u3 ? LT8618SXB_PLL_u3[CLK_bound] : LT8618SXB_PLL_u2[CLK_bound];
    for (int i = 0; i < 3; ++i) write_reg(kPllTableRegs[i], table[i]);
    if (flag_Ver_u3) std::printf("\r\nReg0x812d = %d\n", table[2]);

    if (!flag_Ver_u3 && Use_DDRCLK) {
        const int divider = read_reg(kPllDivider) & 0xFF;
        write_reg(kPllDivider, static_cast<uint8_t>(((divider & 0x7F) * 2) | kPllDividerDdr));
    }
    write_regs(flag_Ver_u3  ? std::span<const lt8618_reg>(kPllModeU3)
               : Use_DDRCLK ? std::span<const lt8618_reg>(kPllModeU2Ddr)
                            : std::span<const lt8618_reg>(kPllModeU2Sdr));

    select_bank(kBankAnalog);
    const int control = read_reg(kPllCtrl2B) & 0xFF;
    write_reg(kPllCtrl2B, static_cast<uint8_t>(control & ~kPllCtrl2BClear));
    write_regs(kPllEnable);
    reset_pll();

    select_bank(kBankAnalog);
    if (flag_Ver_u3) {
        write_regs(Use_DDRCLK ? kPllDdrU3 : kPllSdrU3);
        if (Use_DDRCLK) std::printf("\r\nReg0x812a = %d\n", kPllDdrU3[1].value);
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
