// Banked register access of the transmitter programme over the device access
// that each program's driver supplies.

#include <cstdio>
#include <cstring>

#include "common/lt8618/lt8618_programme.h"
#include "common/lt8618/lt8618_regs.h"

using namespace lt8618_regs;

// Splits each 16-bit register name into a bank select and an 8-bit access, reselecting only when
// the remembered bank differs. Bank selects and register writes pass through note_write, which
// keeps the earliest failure until report_first_write_failure prints it. masked_write bypasses
// both mechanisms and addresses the given device directly, so its result is the only sign of
// failure.
lt8618_programme::masked_write_result lt8618_programme::masked_write(uint8_t addr, uint8_t reg,
                                                                     uint8_t value, uint8_t mask) {
    const int old = device_read(addr, reg);
    if (old < 0) return masked_write_result::read_failed;
    // With old 0x5A, value 0x80 and mask 0xC0 this gives 0x1A | 0x80 = 0x9A.
    const auto merged = static_cast<uint8_t>((old & ~mask) | (value & mask));
    return device_write(addr, reg, merged) == 0 ? masked_write_result::written
                                                : masked_write_result::write_failed;
}

int lt8618_programme::note_write(uint16_t reg, int result) {
    if (result < 0 && !first_failure_) first_failure_ = {reg, -result};
    return result;
}

void lt8618_programme::select_bank(uint8_t bank) {
    const int result =
        note_write(reg(bank, kBankSelect), device_write(i2c_addr, kBankSelect, bank));
    // After a failed select the bank counts as unknown, so the next register access selects again.
    selected_bank_ = result == 0 ? bank : -1;
}

int lt8618_programme::read_reg(uint16_t r) {
    if (selected_bank_ != bank_of(r)) select_bank(bank_of(r));
    return device_read(i2c_addr, offset_of(r));
}

int lt8618_programme::write_reg(uint16_t r, uint8_t value) {
    if (selected_bank_ != bank_of(r)) select_bank(bank_of(r));
    return note_write(r, device_write(i2c_addr, offset_of(r), value));
}

lt8618_write_failure lt8618_programme::write_regs(std::span<const lt8618_reg> regs) {
    lt8618_write_failure first;
    for (const lt8618_reg& r : regs) {
        const int result = write_reg(r.reg, r.value);
        // The loop carries on after a failure; this result covers the table's own writes, not a
        // failed bank select.
        if (result < 0 && !first) first = {r.reg, -result};
    }
    return first;
}

void lt8618_programme::report_first_write_failure() const {
    if (!first_failure_) return;
    std::fprintf(stderr, "[ lt8618 ] first failed write %02x:%02x: %s\n",
                 bank_of(first_failure_.reg), offset_of(first_failure_.reg),
                 std::strerror(first_failure_.error));
}

int lt8618_programme::read_word(uint16_t high_reg) {
    const int high = read_reg(high_reg);
    const int low = read_reg(static_cast<uint16_t>(high_reg + 1));
    // Bytes 0x04 and 0x65 give 1125; a failed low read gives 1023 instead.
    return high * 256 + low;
}

lt8618_programme::measured_timing lt8618_programme::read_measurement() {
    measured_timing m{};
    m.h_total = read_word(kMeasuredHTotal);
    m.v_active = read_word(kMeasuredVActive);
    m.h_active = read_word(kMeasuredHActive);
    return m;
}
