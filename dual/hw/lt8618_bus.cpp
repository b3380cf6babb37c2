// Register access of the dual-output transmitter driver: every access opens
// the bus device, performs one transfer to the given device and closes it again.

#include <cerrno>
#include <cstdio>

#include "common/lt8618/i2c.h"
#include "dual/hw/lt8618.h"
#include "platform/i2c_bus.h"

namespace {

// Returns the descriptor, or a negative value with errno still that of the failed open: printf may
// change errno, and device_write builds its return value from it.
int open_bus(const std::string& device) {
    const int fd = platform::i2c_open(device);
    if (fd < 0) {
        const int error = errno;
        std::printf("failed to open i2c device\n");
        errno = error;
    }
    return fd;
}

void report_failure(const char* what, uint8_t addr, uint8_t reg) {
    std::printf("%s addr %x reg %x\n", what, addr, reg);
    std::printf("Unable to send data\n");
}

}  // namespace

// Gives the register's value, or a negative number when the open or the transfer failed. Both
// failures are reported alike, and a descriptor that was never opened is not closed.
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
    // The open's or the transfer's errno, before closing and printing touch it.
    const int error = result < 0 ? errno : 0;
    if (fd >= 0) platform::i2c_close(fd);
    if (result < 0) report_failure("set_i2c_register", addr, reg);
    // Failure is returned as a negative errno, so errno 5 gives -5. If errno was left at 0, EIO
    // stands in, because -0 would read as success.
    return result < 0 ? -(error != 0 ? error : EIO) : 0;
}

int lt8618::read_i2c_register_reorder(unsigned char addr, unsigned char reg,
                                      unsigned char* RecBuff) {
    const int value = device_read(addr, reg);
    // The sign is tested before the value is narrowed to a byte; afterwards a failure of -1 would
    // look like the valid reading 0xFF.
    if (value < 0) return -1;
    *RecBuff = static_cast<unsigned char>(value);
    return 0;
}

int lt8618::set_i2c_register_withMask(unsigned char IicSlaveAddress, unsigned char Write_Addr,
                                      unsigned char SendByte, unsigned char DataMask) {
    // Every outcome other than written becomes -1, so callers cannot tell a failed read from a
    // failed write.
    return masked_write(IicSlaveAddress, Write_Addr, SendByte, DataMask) ==
                   masked_write_result::written
               ? 0
               : -1;
}
