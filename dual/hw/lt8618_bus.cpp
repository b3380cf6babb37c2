// Register access of the transmitter driver: every access opens the bus device,
// performs one transfer to the given device and closes it again.

#include <cstdio>

#include "i2c.h"
#include "lt8618.h"
#include "lt8618_regs.h"
#include "platform/i2c_bus.h"

namespace {

constexpr uint8_t kBankSelect = 0xFF;

int open_bus(const std::string& device) {
    const int fd = platform::i2c_open(device);
    if (fd < 0) std::printf("failed to open i2c device\n");
    return fd;
}

void report_failure(const char* what, uint8_t addr, uint8_t reg) {
    std::printf("%s addr %x reg %x\n", what, addr, reg);
    std::printf("Unable to send data\n");
}

}  // namespace

int lt8618::device_read(uint8_t addr, uint8_t reg) {
    const int fd = open_bus(i2c_file);
    const int value = fd < 0 ? -1 : i2c_transfer_read(fd, addr, reg);
    if (fd >= 0) platform::i2c_close(fd);
    if (value < 0) report_failure("read_i2c_register", addr, reg);
    return value;
}

int lt8618::device_write(uint8_t addr, uint8_t reg, uint8_t value) {
    const int fd = open_bus(i2c_file);
    const int result = fd < 0 ? -1 : i2c_transfer_write(fd, addr, reg, value);
    if (fd >= 0) platform::i2c_close(fd);
    if (result < 0) report_failure("set_i2c_register", addr, reg);
    return result;
}

int lt8618::read_i2c_register_reorder(unsigned char addr, unsigned char reg,
                                      unsigned char* RecBuff) {
    const int value = device_read(addr, reg);
    if (value < 0) return -1;
    *RecBuff = static_cast<unsigned char>(value);
    return 0;
}

lt8618::masked_write_result lt8618::masked_write(uint8_t addr, uint8_t reg, uint8_t value,
                                                 uint8_t mask) {
    const int old = device_read(addr, reg);
    if (old < 0) return masked_write_result::read_failed;
    const auto merged = static_cast<uint8_t>((old & ~mask) | (value & mask));
    return device_write(addr, reg, merged) == 0 ? masked_write_result::written
                                                : masked_write_result::write_failed;
}

int lt8618::set_i2c_register_withMask(unsigned char IicSlaveAddress, unsigned char Write_Addr,
                                      unsigned char SendByte, unsigned char DataMask) {
    return masked_write(IicSlaveAddress, Write_Addr, SendByte, DataMask) ==
                   masked_write_result::written
               ? 0
               : -1;
}

void lt8618::select_bank(uint8_t bank) {
    selected_bank_ = device_write(i2c_addr, kBankSelect, bank) == 0 ? bank : -1;
}

int lt8618::read_reg(uint16_t reg) {
    const auto bank = static_cast<uint8_t>(reg >> 8);
    if (selected_bank_ != bank) select_bank(bank);
    return device_read(i2c_addr, static_cast<uint8_t>(reg));
}

void lt8618::write_reg(uint16_t reg, uint8_t value) {
    const auto bank = static_cast<uint8_t>(reg >> 8);
    if (selected_bank_ != bank) select_bank(bank);
    device_write(i2c_addr, static_cast<uint8_t>(reg), value);
}

void lt8618::write_regs(std::initializer_list<lt8618_reg> regs) {
    for (const lt8618_reg& r : regs) write_reg(r.reg, r.value);
}

int lt8618::read_word(uint16_t high_reg) {
    const int high = read_reg(high_reg);
    const int low = read_reg(static_cast<uint16_t>(high_reg + 1));
    return high * 256 + low;
}

lt8618::measured_timing lt8618::read_measurement() {
    measured_timing m{};
    m.h_total = read_word(lt8618_regs::kMeasuredHTotal);
    m.v_active = read_word(lt8618_regs::kMeasuredVActive);
    m.h_active = read_word(lt8618_regs::kMeasuredHActive);
    return m;
}
