#pragma once

#include <cstdint>

namespace chip_model_test {

// The HDMI transmitter's I2C address on the board's buses.
inline constexpr uint8_t kTransmitter = 0x39;

}  // namespace chip_model_test
