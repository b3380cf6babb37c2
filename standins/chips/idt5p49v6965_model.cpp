/*
 * Works out both output frequencies afresh from the register bytes on each call, so nothing has to
 * be updated when a register is written. The two outputs share the feedback divider and the enable
 * bit; the integer and fraction registers affect output_hz alone.
 */
#include "chips/idt5p49v6965_model.h"

namespace chips {
namespace {

constexpr double kReferenceHz = 25e6;
constexpr uint8_t kFeedbackHigh = 0x17, kFeedbackLow = 0x18;
constexpr uint8_t kOutputEnable = 0x1C, kOutputEnableBit = 0x80;
constexpr uint8_t kFraction0 = 0x22;
constexpr uint8_t kIntegerHigh = 0x2D, kIntegerLow = 0x2E;
// The second output's divider: 148.5 MHz from 2.5 GHz.
constexpr double kFixedDivider = 1.25e9 / 148.5e6;

uint32_t feedback_divider(const ChipState& state) {
    // 0x06 in the high register and 0x40 in the low one give 0x64, or 100, and so 25 MHz x 100 =
    // 2.5 GHz. The low four bits of the second are ignored.
    return (uint32_t{state.reg(register_key(kFeedbackHigh))} << 4) |
           (state.reg(register_key(kFeedbackLow)) >> 4);
}

bool outputs_enabled(const ChipState& state) {
    return state.reg(register_key(kOutputEnable)) & kOutputEnableBit;
}

}  // namespace

double Idt5p49v6965Model::fixed_output_hz(const ChipState& state) {
    const uint32_t feedback = feedback_divider(state);
    if (feedback == 0 || !outputs_enabled(state)) return 0;
    return kReferenceHz * feedback / (2 * kFixedDivider);
}

double Idt5p49v6965Model::output_hz(const ChipState& state) {
    auto r = [&](uint8_t reg) -> uint32_t { return state.reg(register_key(reg)); };
    const uint32_t feedback = feedback_divider(state);
    const uint32_t integer = (r(kIntegerHigh) << 4) | (r(kIntegerLow) >> 4);
    uint32_t fraction_word = 0;
    // Register 0x22 supplies the most significant byte.
    for (uint8_t i = 0; i < 4; ++i) fraction_word = (fraction_word << 8) | r(kFraction0 + i);
    const uint32_t fraction = (fraction_word >> 2) & 0xFFFFFF;
    if (feedback == 0 || integer == 0 || !outputs_enabled(state)) return 0;
    // An integer part of 8 with fraction word 0x02000000 gives 0x800000 / 2^24 = 0.5, so the
    // divider is 8.5 and 2.5 GHz comes out at about 147.06 MHz.
    const double divider = integer + fraction / double(1 << 24);
    return kReferenceHz * feedback / (2 * divider);
}

}  // namespace chips
