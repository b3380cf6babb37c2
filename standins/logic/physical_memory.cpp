/*
 * Opens a file that stands for physical memory and reaches it in two ways: shared mappings for
 * code that works on registers in place, and bounded copies for code that wants a snapshot. Both
 * go to the same file and are checked against the size taken at opening. Mappings last as long as
 * the object, so pointers to them must not outlive it.
 */
#include "logic_model/physical_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace logic_model {

PhysicalMemory::PhysicalMemory(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
        // Taken before close, which may change errno. The destructor does not run after a throwing
        // constructor, so the descriptor is closed here.
        const std::string reason = std::strerror(errno);
        if (fd_ >= 0) ::close(fd_);
        throw std::runtime_error("cannot open " + path + ": " + reason);
    }
    size_ = static_cast<uint64_t>(st.st_size);
}

PhysicalMemory::~PhysicalMemory() {
    for (uint8_t* w : windows_) ::munmap(w, kWindowSize);
    ::close(fd_);
}

uint8_t* PhysicalMemory::window(uint32_t phys) {
    // Widened to 64 bits first, so an address just below 4 GiB cannot wrap to a small sum and
    // pass.
    if (uint64_t{phys} + kWindowSize > size_)
        throw std::runtime_error("register window beyond the simulated memory");
    // mmap takes only page-aligned offsets, so any other phys ends in the exception below.
    void* w = ::mmap(nullptr, kWindowSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, phys);
    if (w == MAP_FAILED)
        throw std::runtime_error(std::string("cannot map a register window: ") +
                                 std::strerror(errno));
    windows_.push_back(static_cast<uint8_t*>(w));
    return windows_.back();
}

bool PhysicalMemory::read(uint64_t phys, void* dest, std::size_t size) const {
    // Written as a subtraction because phys + size could overflow; the first test keeps size_ -
    // phys from going below zero.
    if (phys > size_ || size > size_ - phys) return false;
    auto* out = static_cast<uint8_t*>(dest);
    while (size > 0) {
        const ssize_t got = ::pread(fd_, out, size, static_cast<off_t>(phys));
        if (got < 0 && errno == EINTR) continue;
        // Zero means the file ended early; dest may then be partly filled.
        if (got <= 0) return false;
        out += got;
        phys += static_cast<uint64_t>(got);
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace logic_model
