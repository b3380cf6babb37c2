#pragma once

#include <cstdint>

#include "chips/chip_model.h"
#include "chips/chip_state.h"
#include "chips/control.h"

namespace chips {

// TI TLV320AIC3104 audio codec: two register pages selected by register 0 (on
// either page), a software reset through bit 7 of page-0 register 1 that
// returns every register to its power-on value and selects page 0, and the
// data sheet's power-on values for page-0 registers never written since (page-1
// registers read 0 until written). Register 1 reads 0: its reset bit clears
// itself.
//
// Setting from the control file: "page 0 <addr> 0|1", the page the codec is on
// until a page is selected or the codec is reset (a codec left on page 1 by an
// earlier user); page 0 when absent.
class Tlv320aic3104Model : public ChipModel {
  public:
    Tlv320aic3104Model(ChipState& state, const ChipOptions& options);

    std::string key(uint8_t reg) const override;
    uint8_t read(uint8_t reg) override;
    void write(uint8_t reg, uint8_t value) override;

  private:
    uint8_t page() const;

    ChipState& state_;
    uint8_t start_page_;
};

}  // namespace chips
