#pragma once

#include <cstdint>

// One 8-bit register of a device on an i2c-dev bus, in the two transfer shapes
// every driver here uses. Each access is a single I2C_RDWR transfer that
// carries the 7-bit device address, so the descriptor only has to be open.

// Writes the register number and reads one byte back in one combined transfer
// (repeated start). Returns the byte, or -1 with errno set.
int i2c_transfer_read(int file, uint8_t addr, uint8_t reg);

// Writes {register, value} in one message. Returns 0, or -1 with errno set.
int i2c_transfer_write(int file, uint8_t addr, uint8_t reg, uint8_t value);

// Register access on a descriptor that the caller owns; reports failures.
class i2c {
  public:
    // The register value 0-255, or -1 when the transfer failed.
    int read_i2c_register(int file, unsigned char addr, unsigned char reg);
    // 0 on success, 1 when the transfer failed.
    int set_i2c_register(int file, unsigned char addr, unsigned char reg, unsigned char value);
};
