#pragma once

#include <cstdint>
#include <memory>

#include "chip_model.h"
#include "chip_state.h"
#include "control.h"

namespace platform::i2c_host {

// Whether the board has the bus /dev/i2c-<bus>.
bool bus_exists(int bus);

// Builds the model of the chip the board carries at bus/addr over its state,
// or null when no chip sits there.
std::unique_ptr<ChipModel> make_chip(int bus, uint8_t addr, ChipState& state,
                                     const ChipOptions& options);

// The pixel clock that reaches the programmable logic, in Hz: the clock
// synthesiser's output, 0 while it does not run or while the AV settings block
// holds the video clock in reset.
uint32_t logic_pixel_clock_hz();

}  // namespace platform::i2c_host
