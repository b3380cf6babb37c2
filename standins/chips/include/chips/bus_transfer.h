#pragma once

#include <linux/i2c.h>

namespace chips {

// Runs one combined transfer on simulated bus `bus` against the chip models,
// with the faults of the control file, logging every register access. Each
// message addresses one chip: a write sets the chip's register pointer from
// its first byte and writes the rest from there on, a read reads from the
// pointer on; the pointer moves on by one per byte. The caller holds the bus.
// Returns the number of messages, or -ENXIO / -EIO / -EINVAL.
int run_transfer(int bus, i2c_msg* msgs, unsigned count);

}  // namespace chips
