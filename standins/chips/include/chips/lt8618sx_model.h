#pragma once

#include <bitset>
#include <cstdint>
#include <optional>

#include "chips/chip_model.h"
#include "chips/chip_state.h"
#include "chips/control.h"
#include "chips/lt8618sx_ddc.h"

namespace chips {

// Lontium LT8618SX HDMI transmitter, as far as its drivers rely on it: banked
// registers (a write of 0xFF selects the bank), the chip ID of the U2 or U3
// silicon, a TX PLL that locks on a reset only when the pixel clock runs and the
// PLL is set for that clock's band, the input sampling phase, and the video
// timing it measures. What it measures comes from the timing generator that
// feeds it (its registers in simulated memory): a wrong table, a clock that is
// not running, or a phase at which the input is sampled badly shows up in the
// measurement, never a canned answer.
//
// Settings from the control file: "silicon u2|u3" (u3 when absent), "phases
// <list>" (the phases 0-9 at which the input is sampled cleanly, 1-6 when
// absent) and "phase-zero <list>" (the phases at which the phase detector 81:50
// reads 0; the clean phases when absent), "width-extra <n>" (how many pixels
// longer than it is 82:8D/8E report the active width, 4 when absent). A list
// is "1,2,5-7", "all" or "none".
//
// Like the chip, it measures a picture only while its video logic is out of
// reset (80:13 bit 3) and the timing it was told (82:20-82:3D) is the timing
// the generator produces, and its output drives the port only with its PHY
// programmed (output_on). Its DDC master (bank 85) reads the EDID of the sink
// on its port from the file edid_path (Lt8618sxDdc).
class Lt8618sxModel : public ChipModel {
  public:
    Lt8618sxModel(ChipState& state, const ChipOptions& options, uint32_t generator_phys,
                  std::string edid_path);

    std::string key(uint8_t reg) const override;
    uint8_t read(uint8_t reg) override;
    void write(uint8_t reg, uint8_t value) override;

    // Whether the HDMI output of a chip in this state drives the port.
    static bool output_on(const ChipState& state);

    // What the chip measures on its input; all 0 while no picture comes through.
    struct Picture {
        int h_total = 0, h_sync = 0, h_bp = 0, h_act = 0, h_fp = 0;
        int v_total = 0, v_sync = 0, v_bp = 0, v_act = 0, v_fp = 0;
    };

  private:
    uint8_t bank() const;
    uint8_t stored(uint8_t bank, uint8_t reg) const;
    std::optional<uint8_t> computed(uint8_t bank, uint8_t reg) const;
    void on_pll_control(uint8_t before, uint8_t after);
    uint32_t input_clock_hz() const;
    bool pll_band_fits(uint32_t clock_hz) const;
    bool pll_locked() const;
    bool phase_is_clean() const;
    bool timing_agrees(const Picture& p) const;
    Picture measure() const;

    ChipState& state_;
    bool u3_;
    std::bitset<10> clean_phases_;
    std::bitset<10> zero_phases_;
    uint32_t generator_phys_;
    int width_extra_;
    Lt8618sxDdc ddc_;
};

}  // namespace chips
