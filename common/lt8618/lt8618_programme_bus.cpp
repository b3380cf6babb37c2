// Banked register access of the transmitter programme over the device access
// that each program's driver supplies.

#include "common/lt8618/lt8618_programme.h"
#include "common/lt8618/lt8618_regs.h"

namespace {

constexpr uint8_t kBankSelect = 0xFF;

}  // namespace

lt8618_programme::masked_write_result lt8618_programme::masked_write(uint8_t addr, uint8_t reg,
                                                                     uint8_t value, uint8_t mask) {
    const int old = device_read(addr, reg);
    if (old < 0) return masked_write_result::read_failed;
    const auto merged = static_cast<uint8_t>((old & ~mask) | (value & mask));
    return device_write(addr, reg, merged) == 0 ? masked_write_result::written
                                                : masked_write_result::write_failed;
}

void lt8618_programme::select_bank(uint8_t bank) {
    selected_bank_ = device_write(i2c_addr, kBankSelect, bank) == 0 ? bank : -1;
}

int lt8618_programme::read_reg(uint16_t reg) {
    const auto bank = static_cast<uint8_t>(reg >> 8);
    if (selected_bank_ != bank) select_bank(bank);
    return device_read(i2c_addr, static_cast<uint8_t>(reg));
}

void lt8618_programme::write_reg(uint16_t reg, uint8_t value) {
    const auto bank = static_cast<uint8_t>(reg >> 8);
    if (selected_bank_ != bank) select_bank(bank);
    device_write(i2c_addr, static_cast<uint8_t>(reg), value);
}

void lt8618_programme::write_regs(std::initializer_list<lt8618_reg> regs) {
    for (const lt8618_reg& r : regs) write_reg(r.reg, r.value);
}

int lt8618_programme::read_word(uint16_t high_reg) {
    const int high = read_reg(high_reg);
    const int low = read_reg(static_cast<uint16_t>(high_reg + 1));
    return high * 256 + low;
}

lt8618_programme::measured_timing lt8618_programme::read_measurement() {
    measured_timing m{};
    m.h_total = read_word(lt8618_regs::kMeasuredHTotal);
    m.v_active = read_word(lt8618_regs::kMeasuredVActive);
    m.h_active = read_word(lt8618_regs::kMeasuredHActive);
    return m;
}
