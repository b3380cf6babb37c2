/*
 * Derives the modelled clock output from register contents alone: the reference times the feedback
 * value, divided by twice a fractional divider.
 */
#include "idt5p49v6965_model.h"

namespace platform::i2c_host {
namespace {

constexpr double kReferenceHz = 25e6;
constexpr uint8_t kFeedbackHigh = 0x17, kFeedbackLow = 0x18;
constexpr uint8_t kOutputEnable = 0x1C, kOutputEnableBit = 0x80;
constexpr uint8_t kFraction0 = 0x22;
constexpr uint8_t kIntegerHigh = 0x2D, kIntegerLow = 0x2E;

}  // namespace

// Feedback 112 (0x17 = 07, 0x18 = 00) and integer 10 (0x2D = 00, 0x2E = A0) with no fraction give
// 25 MHz * 112 / 20 = 140 MHz.
double Idt5p49v6965Model::output_hz(const ChipState& state) {
    auto r = [&](uint8_t reg) -> uint32_t { return state.reg(register_key(reg)); };
    const uint32_t feedback = (r(kFeedbackHigh) << 4) | (r(kFeedbackLow) >> 4);
    const uint32_t integer = (r(kIntegerHigh) << 4) | (r(kIntegerLow) >> 4);
    uint32_t fraction_word = 0;
    for (uint8_t i = 0; i < 4; ++i) fraction_word = (fraction_word << 8) | r(kFraction0 + i);
    // Bits 2 to 25 hold the fraction, so a word of 0x02000000 gives 0x800000, or 0.5.
    const uint32_t fraction = (fraction_word >> 2) & 0xFFFFFF;
    if (feedback == 0 || integer == 0 || (r(kOutputEnable) & kOutputEnableBit) == 0) return 0;
    const double divider = integer + fraction / double(1 << 24);
    return kReferenceHz * feedback / (2 * divider);
}

}  // namespace platform::i2c_host
