#pragma once

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

namespace ndi_loopback {

// An event descriptor that a thread polls beside its socket, so that another
// thread can wake it (stop, re-point, new frames to write).
class WakeFd {
  public:
    WakeFd() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        if (fd_ < 0) throw std::runtime_error("eventfd failed");
    }
    ~WakeFd() { close(fd_); }
    WakeFd(const WakeFd&) = delete;
    WakeFd& operator=(const WakeFd&) = delete;

    int fd() const { return fd_; }
    void signal() const {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(fd_, &one, sizeof one);
    }
    void drain() const {
        uint64_t count;
        [[maybe_unused]] const ssize_t n = read(fd_, &count, sizeof count);
    }

  private:
    int fd_;
};

}  // namespace ndi_loopback
