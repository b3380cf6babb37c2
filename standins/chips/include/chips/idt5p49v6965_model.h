#pragma once

#include "chips/chip_model.h"
#include "chips/chip_state.h"

namespace chips {

// IDT 5P49V6965 programmable clock synthesiser: flat byte registers; from them
// the model works out the frequency of the output the board uses.
class Idt5p49v6965Model : public ChipModel {
  public:
    explicit Idt5p49v6965Model(ChipState& state) : state_(state) {}

    std::string key(uint8_t reg) const override { return register_key(reg); }
    uint8_t read(uint8_t reg) override { return state_.reg(key(reg)); }
    void write(uint8_t reg, uint8_t value) override { state_.set_reg(key(reg), value); }

    // A 25 MHz reference times the 12-bit feedback divider of registers
    // 0x17/0x18 gives the VCO; the output divider has a 12-bit integer part in
    // 0x2D/0x2E and a 24-bit fraction in bits 25-2 of 0x22-0x25, and the output
    // runs at VCO / (2 x divider) once 0x1C bit 7 enables it. 0 while it does not
    // run (the chip comes up with all registers 0).
    static double output_hz(const ChipState& state);
    // The second output, whose divider its power-up configuration fixes for
    // 148.5 MHz at the board's 2.5 GHz VCO; nothing reprograms it. It runs
    // while 0x1C bit 7 enables the outputs.
    static double fixed_output_hz(const ChipState& state);

  private:
    ChipState& state_;
};

}  // namespace chips
