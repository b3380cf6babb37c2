#pragma once

// i2c-tools' SMBus helpers (libi2c) with C linkage for C++ callers. On the host
// build the platform layer provides i2c_smbus_access, i2c_smbus_read_byte_data,
// i2c_smbus_write_byte_data, i2c_smbus_write_block_data and
// i2c_smbus_read_i2c_block_data itself, on descriptors of platform::i2c_open.
extern "C" {
#include <i2c/smbus.h>
}
