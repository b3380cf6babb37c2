// i2c-tools' SMBus helpers for the host build, with libi2c's signatures and
// results (0 or the data on success, the negative error number on failure).
// Each SMBus transaction becomes the I2C messages it puts on the wire and runs
// as one combined transfer to the slave bound on the descriptor.

#include <cerrno>
#include <cstring>

#include "open_buses.h"
#include "platform/i2c_bus.h"
#include "platform/smbus.h"

namespace {

int transfer(int file, i2c_msg* msgs, unsigned count) {
    const int slave = platform::i2c_host::bound_slave(file);
    if (slave < 0) return -errno;
    for (unsigned i = 0; i < count; ++i) msgs[i].addr = static_cast<__u16>(slave);
    return platform::i2c_rdwr(file, msgs, count) < 0 ? -errno : 0;
}

int write_then_read(int file, __u8 command, __u8* dest, __u16 length) {
    i2c_msg msgs[2] = {{0, 0, 1, &command}, {0, I2C_M_RD, length, dest}};
    return transfer(file, msgs, 2);
}

int write_bytes(int file, const __u8* bytes, __u16 length) {
    __u8 buffer[I2C_SMBUS_BLOCK_MAX + 2];
    std::memcpy(buffer, bytes, length);
    i2c_msg msg = {0, 0, length, buffer};
    return transfer(file, &msg, 1);
}

}  // namespace

extern "C" {

__s32 i2c_smbus_access(int file, char read_write, __u8 command, int size,
                       union i2c_smbus_data* data) {
    const bool reading = read_write == I2C_SMBUS_READ;
    switch (size) {
        case I2C_SMBUS_QUICK: {
            i2c_msg msg = {0, static_cast<__u16>(reading ? I2C_M_RD : 0), 0, nullptr};
            return transfer(file, &msg, 1);
        }
        case I2C_SMBUS_BYTE: {
            if (!reading) return write_bytes(file, &command, 1);
            i2c_msg msg = {0, I2C_M_RD, 1, &data->byte};
            return transfer(file, &msg, 1);
        }
        case I2C_SMBUS_BYTE_DATA: {
            if (reading) return write_then_read(file, command, &data->byte, 1);
            const __u8 bytes[2] = {command, data->byte};
            return write_bytes(file, bytes, 2);
        }
        case I2C_SMBUS_BLOCK_DATA:
        case I2C_SMBUS_I2C_BLOCK_BROKEN:
        case I2C_SMBUS_I2C_BLOCK_DATA: {
            const __u8 length = data->block[0];
            if (length == 0 || length > I2C_SMBUS_BLOCK_MAX) return -EINVAL;
            if (reading) {
                // A SMBus block read takes its length from the device; the
                // simulated chips do not offer that transaction.
                if (size == I2C_SMBUS_BLOCK_DATA) return -EOPNOTSUPP;
                return write_then_read(file, command, &data->block[1], length);
            }
            __u8 bytes[I2C_SMBUS_BLOCK_MAX + 2];
            bytes[0] = command;
            // An SMBus block write sends its count byte first.
            const bool counted = size == I2C_SMBUS_BLOCK_DATA;
            std::memcpy(bytes + 1, counted ? data->block : data->block + 1,
                        length + (counted ? 1 : 0));
            return write_bytes(file, bytes, static_cast<__u16>(length + (counted ? 2 : 1)));
        }
        default:
            return -EOPNOTSUPP;
    }
}

__s32 i2c_smbus_read_byte_data(int file, __u8 command) {
    i2c_smbus_data data{};
    const int err = i2c_smbus_access(file, I2C_SMBUS_READ, command, I2C_SMBUS_BYTE_DATA, &data);
    return err < 0 ? err : data.byte;
}

__s32 i2c_smbus_write_byte_data(int file, __u8 command, __u8 value) {
    i2c_smbus_data data{};
    data.byte = value;
    return i2c_smbus_access(file, I2C_SMBUS_WRITE, command, I2C_SMBUS_BYTE_DATA, &data);
}

__s32 i2c_smbus_write_block_data(int file, __u8 command, __u8 length, const __u8* values) {
    i2c_smbus_data data{};
    if (length > I2C_SMBUS_BLOCK_MAX) length = I2C_SMBUS_BLOCK_MAX;
    data.block[0] = length;
    std::memcpy(&data.block[1], values, length);
    return i2c_smbus_access(file, I2C_SMBUS_WRITE, command, I2C_SMBUS_BLOCK_DATA, &data);
}

__s32 i2c_smbus_read_i2c_block_data(int file, __u8 command, __u8 length, __u8* values) {
    i2c_smbus_data data{};
    if (length > I2C_SMBUS_BLOCK_MAX) length = I2C_SMBUS_BLOCK_MAX;
    data.block[0] = length;
    const int err = i2c_smbus_access(
        file, I2C_SMBUS_READ, command,
        length == I2C_SMBUS_BLOCK_MAX ? I2C_SMBUS_I2C_BLOCK_BROKEN : I2C_SMBUS_I2C_BLOCK_DATA,
        &data);
    if (err < 0) return err;
    std::memcpy(values, &data.block[1], data.block[0]);
    return data.block[0];
}

}  // extern "C"
