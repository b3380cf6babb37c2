/*
 * Simulates the codec's paged registers on top of a ChipState. Register 0 selects the page, which
 * is kept as a latch, and ordinary accesses use a key made of page and register number. Only
 * written registers are stored; reads of the others fall back to the power-on table, so a reset
 * need only clear what is stored.
 */
#include "chips/tlv320aic3104_model.h"

namespace chips {
namespace {

constexpr uint8_t kPageSelect = 0;
constexpr uint8_t kReset = 1;
constexpr uint8_t kResetBit = 0x80;
constexpr uint8_t kPageBit = 0x01;

// Page-0 registers whose power-on value is not 0 (TLV320AIC3104 data sheet):
// PLL P and J, PLL R, muted ADC PGAs, unconnected ADC inputs, AGC limits,
// muted DACs, output stages at their default level, clock generation input.
struct PowerOnValue {
    uint8_t reg;
    uint8_t value;
};
constexpr PowerOnValue kPowerOnPage0[] = {
    {3, 0x10},  {4, 0x04},  {11, 0x01}, {15, 0x80}, {16, 0x80}, {17, 0xFF}, {18, 0xFF}, {19, 0x78},
    {20, 0x78}, {21, 0x78}, {22, 0x78}, {23, 0x78}, {24, 0x78}, {27, 0xFE}, {30, 0xFE}, {32, 0x18},
    {33, 0x18}, {43, 0x80}, {44, 0x80}, {51, 0x04}, {58, 0x04}, {65, 0x04}, {72, 0x04}, {102, 0x02},
};

uint8_t power_on_value(uint8_t page, uint8_t reg) {
    if (page != 0) return 0;
    for (const PowerOnValue& p : kPowerOnPage0)
        if (p.reg == reg) return p.value;
    return 0;
}

}  // namespace

// The "page" option only sets the fallback used while no page has been latched; a page select or a
// reset overrides it from then on.
Tlv320aic3104Model::Tlv320aic3104Model(ChipState& state, const ChipOptions& options)
    : state_(state), start_page_(0) {
    const auto page = options.find("page");
    if (page != options.end() && page->second == "1") start_page_ = 1;
}

uint8_t Tlv320aic3104Model::page() const {
    return static_cast<uint8_t>(state_.latch("page", start_page_));
}

std::string Tlv320aic3104Model::key(uint8_t reg) const { return register_key(page(), reg); }

uint8_t Tlv320aic3104Model::read(uint8_t reg) {
    if (reg == kPageSelect) return page();
    // The reset bit is never stored, so this register reads as 0 even straight after a reset.
    if (page() == 0 && reg == kReset) return 0;
    const auto& stored = state_.registers();
    const auto it = stored.find(key(reg));
    return it != stored.end() ? it->second : power_on_value(page(), reg);
}

void Tlv320aic3104Model::write(uint8_t reg, uint8_t value) {
    if (reg == kPageSelect) {
        state_.set_latch("page", value & kPageBit);
        return;
    }
    if (page() == 0 && reg == kReset) {
        if (value & kResetBit) {
            state_.clear_registers();
            // Latches page 0 explicitly, since without a latched page the chip could fall back to
            // a start page of 1.
            state_.set_latch("page", 0);
        }
        return;
    }
    state_.set_reg(key(reg), value);
}

}  // namespace chips
