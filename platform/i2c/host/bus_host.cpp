#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "chips/board_wiring.h"
#include "chips/bus_transfer.h"
#include "chips/control.h"
#include "open_buses.h"
#include "platform/i2c_bus.h"
#include "platform/root_path.h"

namespace platform {
namespace {

struct OpenBus {
    int bus;
    uint16_t slave;
    dev_t device;
    ino_t inode;
};

std::mutex open_buses_mutex;
std::map<int, OpenBus>& open_buses() {
    static std::map<int, OpenBus> table;
    return table;
}

// The bus number of a device path "/dev/i2c-<n>", or -1.
int bus_number(std::string_view device) {
    constexpr std::string_view prefix = "/dev/i2c-";
    if (device.substr(0, prefix.size()) != prefix || device.size() == prefix.size()) return -1;
    int bus = 0;
    for (char c : device.substr(prefix.size())) {
        if (c < '0' || c > '9' || bus > 1000) return -1;
        bus = bus * 10 + (c - '0');
    }
    return bus;
}

// Looks up an open bus; the descriptor must still be the file it was opened on.
bool find_open_bus(int fd, OpenBus& found) {
    struct stat st {};
    std::lock_guard lock(open_buses_mutex);
    const auto it = open_buses().find(fd);
    if (it == open_buses().end() || ::fstat(fd, &st) != 0 || st.st_dev != it->second.device ||
        st.st_ino != it->second.inode) {
        errno = EBADF;
        return false;
    }
    found = it->second;
    return true;
}

int fail(int error) {
    errno = error;
    return -1;
}

}  // namespace

int i2c_open(std::string_view device) {
    // The simulated buses live under a file-system root; without one the host
    // build must not reach for the machine's own devices.
    const char* root = std::getenv("QUILLON_ROOT");
    if (root == nullptr || *root == '\0') return fail(ENODEV);
    const int bus = bus_number(device);
    if (bus < 0 || !chips::bus_exists(bus) || chips::Control::load().bus_absent(bus))
        return fail(ENOENT);
    const int fd = ::open(root_path(device).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    struct stat st {};
    ::fstat(fd, &st);
    std::lock_guard lock(open_buses_mutex);
    open_buses()[fd] = OpenBus{bus, 0, st.st_dev, st.st_ino};
    return fd;
}

int i2c_close(int fd) {
    {
        std::lock_guard lock(open_buses_mutex);
        open_buses().erase(fd);
    }
    return ::close(fd);
}

int i2c_rdwr(int fd, i2c_msg* msgs, unsigned count) {
    OpenBus bus{};
    if (!find_open_bus(fd, bus)) return -1;
    // The bus device file stands for the adapter: one transfer at a time,
    // across threads and processes.
    static std::mutex transfer_mutex;
    std::lock_guard serial(transfer_mutex);
    ::flock(fd, LOCK_EX);
    const int result = chips::run_transfer(bus.bus, msgs, count);
    ::flock(fd, LOCK_UN);
    return result < 0 ? fail(-result) : result;
}

int i2c_set_slave(int fd, uint16_t addr) {
    if (addr > 0x7F) return fail(EINVAL);
    OpenBus bus{};
    if (!find_open_bus(fd, bus)) return -1;
    std::lock_guard lock(open_buses_mutex);
    open_buses()[fd].slave = addr;
    return 0;
}

namespace i2c_host {

int bound_slave(int fd) {
    OpenBus bus{};
    if (!find_open_bus(fd, bus)) return -1;
    return bus.slave;
}

}  // namespace i2c_host
}  // namespace platform
