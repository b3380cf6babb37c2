/*
 * Reads and writes single device registers through the platform's I2C call. The free functions
 * build the messages and report failure by return value alone; the class methods wrap them and
 * also print the address, register and system error.
 */
#include "common/lt8618/i2c.h"

#include <cerrno>
#include <cstdio>

#include "platform/i2c_bus.h"

int i2c_transfer_read(int file, uint8_t addr, uint8_t reg) {
    uint8_t value = 0;
    // Both messages go in one call, so the register number and the read stay one transfer.
    i2c_msg msgs[2] = {{addr, 0, 1, &reg}, {addr, I2C_M_RD, 1, &value}};
    if (platform::i2c_rdwr(file, msgs, 2) < 0) return -1;
    return value;
}

int i2c_transfer_write(int file, uint8_t addr, uint8_t reg, uint8_t value) {
    uint8_t bytes[2] = {reg, value};
    i2c_msg msg = {addr, 0, 2, bytes};
    return platform::i2c_rdwr(file, &msg, 1) < 0 ? -1 : 0;
}

int i2c::read_i2c_register(int file, unsigned char addr, unsigned char reg) {
    const int value = i2c_transfer_read(file, addr, reg);
    if (value < 0) {
        // Printing may overwrite errno, so it is saved for perror.
        const int error = errno;
        std::printf("read_i2c_register addr %x reg %x\n", addr, reg);
        std::fflush(stdout);
        errno = error;
        std::perror("Unable to send data");
    }
    return value;
}

int i2c::set_i2c_register(int file, unsigned char addr, unsigned char reg, unsigned char value) {
    if (i2c_transfer_write(file, addr, reg, value) == 0) return 0;
    const int error = errno;
    std::printf("set_i2c_register addr %x reg %x", addr, reg);
    // Flushed so this line comes out before perror's on stderr.
    std::fflush(stdout);
    errno = error;
    std::perror("Unable to send data");
    return 1;
}
