#pragma once

#include <cstdint>

// Registers of the LT8618SX that more than one step of the driver uses: bank in
// the high byte, register in the low byte.
namespace lt8618_regs {

constexpr uint16_t kChipId0 = 0x8000, kChipId1 = 0x8001, kChipId2 = 0x8002;
constexpr uint16_t kLogicReset = 0x8013;
// Input sampling phase, written as 0x60 + phase (0-9).
constexpr uint16_t kPhase = 0x8127;
constexpr uint8_t kPhaseBase = 0x60;
// What the chip measures on its input, high byte first.
constexpr uint16_t kMeasuredHTotal = 0x828F;
constexpr uint16_t kMeasuredVActive = 0x828B;
constexpr uint16_t kMeasuredHActive = 0x828D;

}  // namespace lt8618_regs
