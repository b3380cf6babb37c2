/*
 * Hands each bus call straight to the matching Linux system call on the i2c-dev device, so the
 * result and errno reach the caller as the kernel set them.
 */
#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/i2c_bus.h"
#include "platform/root_path.h"

namespace platform {

int i2c_open(std::string_view device) {
    return ::open(root_path(device).c_str(), O_RDWR | O_CLOEXEC);
}

int i2c_close(int fd) { return ::close(fd); }

int i2c_rdwr(int fd, i2c_msg* msgs, unsigned count) {
    i2c_rdwr_ioctl_data request{msgs, count};
    return ::ioctl(fd, I2C_RDWR, &request);
}

int i2c_set_slave(int fd, uint16_t addr) {
    return ::ioctl(fd, I2C_SLAVE, static_cast<unsigned long>(addr));
}

}  // namespace platform
