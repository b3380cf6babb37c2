#pragma once

#include <cstdint>

// The codec driver's bus layer: I2C slave addresses bound to descriptors of
// /dev/i2c-0, and SMBus register and block access by slave address. Every
// operation returns 0 (i2c_init: the descriptor) or a negative value: -1 for a
// failed open or bind or an address that was never bound, otherwise the
// negative result of the SMBus transfer.

struct i2c_addr_fd {
    uint8_t addr;
    int fd;
};

// One binding per slave address, process-wide; a bound descriptor stays open
// until the process ends.
inline constexpr int I2C_NDEVS = 16;
extern i2c_addr_fd i2c_fd[I2C_NDEVS];
extern int i2c_ndevs;

// Opens the bus, binds addr on the new descriptor and records the binding. A
// further binding of the same address takes its entry over (the earlier
// descriptor is closed); a new address when all entries are in use is refused
// (errno ENOSPC) before anything is opened; a descriptor whose bind failed is
// closed again. Returns the descriptor or -1.
int i2c_init(uint8_t addr);

// SMBus byte-data write of *data to register reg_addr of the slave.
int i2c_write_reg(uint16_t sl_addr, uint8_t reg_addr, uint8_t* data);
// SMBus byte-data read of register reg_addr into *data (left as it was on failure).
int i2c_read_reg(uint16_t sl_addr, uint8_t reg_addr, uint8_t* data);
// SMBus block write (count byte, then at most 32 data bytes) to command reg_addr.
int i2c_write_block(uint16_t sl_addr, uint8_t reg_addr, uint8_t len, uint8_t* data);
// I2C block read of at most 32 bytes from command reg_addr into data.
int i2c_read_block(uint16_t sl_addr, uint8_t reg_addr, uint8_t len, uint8_t* data);
