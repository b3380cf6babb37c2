#pragma once

#include <cstdint>
#include <memory>

#include "chips/chip_model.h"
#include "chips/chip_state.h"
#include "chips/control.h"

namespace chips {

// Whether the board has the bus /dev/i2c-<bus>.
bool bus_exists(int bus);

// Builds the model of the chip the board carries at bus/addr over its state,
// or null when no chip sits there.
std::unique_ptr<ChipModel> make_chip(int bus, uint8_t addr, ChipState& state,
                                     const ChipOptions& options);

// The pixel clock that reaches the timing generator at generator_phys, in Hz:
// the clock synthesiser's programmed output (the dual board's wiring, shared
// by both outputs) or, with the control file's "main-clock-sel 1 0x6a" (the
// 4K board's wiring), by the generator's main_clock_sel that output (1, the
// 1000/1001 clock) or the synthesiser's fixed 148.5 MHz output (0); 0 while
// that output does not run, the synthesiser is absent, or the AV settings
// block holds the video clock in reset.
uint32_t logic_pixel_clock_hz(uint32_t generator_phys);

}  // namespace chips
