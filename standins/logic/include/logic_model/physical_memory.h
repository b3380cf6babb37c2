#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace logic_model {

// The simulated physical memory as the programmable logic reaches it: register
// windows mapped shared with the programs, and bus reads of any range.
class PhysicalMemory {
  public:
    static constexpr std::size_t kWindowSize = 0x10000;

    // Opens the memory file read-write; throws std::runtime_error when it
    // cannot be opened.
    explicit PhysicalMemory(const std::string& path);
    ~PhysicalMemory();
    PhysicalMemory(const PhysicalMemory&) = delete;
    PhysicalMemory& operator=(const PhysicalMemory&) = delete;

    // The 64 KiB register window at `phys`, mapped for the memory's lifetime;
    // throws std::runtime_error when it cannot be mapped.
    uint8_t* window(uint32_t phys);

    // Copies `size` bytes from `phys`; false when the range lies beyond the
    // memory, as a bus read there would fault.
    bool read(uint64_t phys, void* dest, std::size_t size) const;

  private:
    int fd_ = -1;
    uint64_t size_ = 0;
    std::vector<uint8_t*> windows_;
};

}  // namespace logic_model
