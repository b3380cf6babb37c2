#pragma once

#include <linux/i2c.h>

#include <cstdint>
#include <string_view>

// The seam between the drivers and the I2C bus devices ("/dev/i2c-0",
// "/dev/i2c-1"). The board build calls open, ioctl (I2C_RDWR, I2C_SLAVE) and
// close on the real device; the host build routes the same calls, by device
// path under the file-system root, to chip models. SMBus transfers use the
// libi2c functions declared in platform/smbus.h on a descriptor from i2c_open.

namespace platform {

// Opens a bus device read-write and closed on exec; the path is resolved with
// root_path. Returns the descriptor, or -1 with errno set.
int i2c_open(std::string_view device);

// Closes a descriptor of i2c_open.
int i2c_close(int fd);

// One combined transfer (I2C_RDWR): the messages travel with repeated starts
// and one stop. Returns the number of messages transferred, or -1 with errno
// set (ENXIO: no device answered at an address; EIO: a register failed).
int i2c_rdwr(int fd, i2c_msg* msgs, unsigned count);

// Binds a 7-bit slave address to the descriptor for SMBus transfers (I2C_SLAVE).
// Returns 0, or -1 with errno set.
int i2c_set_slave(int fd, uint16_t addr);

}  // namespace platform
