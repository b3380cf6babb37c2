#pragma once

#include <cstdint>

namespace platform::i2c_host {

// The slave address bound to an open bus descriptor with i2c_set_slave (0 until
// one is bound, as on i2c-dev), or -1 with errno = EBADF for a descriptor that
// is not an open bus.
int bound_slave(int fd);

}  // namespace platform::i2c_host
