/*
 * Maps slave addresses to open bus descriptors in one process-wide table and runs register and
 * block transfers through it. An address has to be bound by i2c_init first; each transfer then
 * finds its descriptor from the low 8 bits of the address.
 */
#include "aic3104/i2c.h"

#include <cerrno>
#include <cstdio>

#include "platform/i2c_bus.h"
#include "platform/smbus.h"

i2c_addr_fd i2c_fd[I2C_NDEVS];
int i2c_ndevs = 0;

namespace {

constexpr const char* kBusDevice = "/dev/i2c-0";

// The entry of a bound address, or null.
i2c_addr_fd* i2c_addr_fd_lookup(i2c_addr_fd* table, int count, uint8_t addr) {
    // Slots from count on are still zero, so scanning them would wrongly match address 0.
    for (int i = 0; i < count; ++i)
        if (table[i].addr == addr) return &table[i];
    return nullptr;
}

// The descriptor bound to a slave address (its low 8 bits), or -1 after
// reporting that the slave cannot be reached.
int bound_descriptor(uint16_t sl_addr) {
    const i2c_addr_fd* entry =
        i2c_addr_fd_lookup(i2c_fd, i2c_ndevs, static_cast<uint8_t>(sl_addr & 0xFF));
    if (entry != nullptr) return entry->fd;
    std::perror("Failed to acquire bus access and/or talk to slave");
    return -1;
}

// A block read reports its byte count on success: 4 becomes 0 here, while a negative result passes
// through.
int success_or(int result) { return result < 0 ? result : 0; }

}  // namespace

int i2c_init(uint8_t addr) {
    i2c_addr_fd* entry = i2c_addr_fd_lookup(i2c_fd, i2c_ndevs, addr);
    // Only a new address needs a free slot; a bound one can be bound again even when the table is
    // full.
    if (entry == nullptr && i2c_ndevs == I2C_NDEVS) {
        errno = ENOSPC;
        return -1;
    }
    const int fd = platform::i2c_open(kBusDevice);
    if (fd < 0) return fd;
    const int bound = platform::i2c_set_slave(fd, addr);
    if (bound < 0) {
        // Closing may overwrite errno, and the caller needs the reason the bind failed.
        const int error = errno;
        platform::i2c_close(fd);
        errno = error;
        return bound;
    }
    // The earlier descriptor is closed only once the new one is bound, so a failed rebind leaves
    // the old binding working.
    if (entry != nullptr) {
        platform::i2c_close(entry->fd);
        entry->fd = fd;
    } else {
        i2c_fd[i2c_ndevs++] = i2c_addr_fd{addr, fd};
    }
    std::printf("[I2C]: New I2C device registered %d - 0x%02x\n", fd, addr);
    return fd;
}

int i2c_write_reg(uint16_t sl_addr, uint8_t reg_addr, uint8_t* data) {
    const int fd = bound_descriptor(sl_addr);
    if (fd < 0) return -1;
    return success_or(i2c_smbus_write_byte_data(fd, reg_addr, *data));
}

int i2c_read_reg(uint16_t sl_addr, uint8_t reg_addr, uint8_t* data) {
    const int fd = bound_descriptor(sl_addr);
    if (fd < 0) return -1;
    const int result = i2c_smbus_read_byte_data(fd, reg_addr);
    // Tested before the cast, which would turn -1 into the plausible data byte 0xff.
    if (result < 0) return result;
    *data = static_cast<uint8_t>(result & 0xFF);
    return 0;
}

int i2c_write_block(uint16_t sl_addr, uint8_t reg_addr, uint8_t len, uint8_t* data) {
    const int fd = bound_descriptor(sl_addr);
    if (fd < 0) return -1;
    return success_or(i2c_smbus_write_block_data(fd, reg_addr, len, data));
}

int i2c_read_block(uint16_t sl_addr, uint8_t reg_addr, uint8_t len, uint8_t* data) {
    const int fd = bound_descriptor(sl_addr);
    if (fd < 0) return -1;
    return success_or(i2c_smbus_read_i2c_block_data(fd, reg_addr, len, data));
}
