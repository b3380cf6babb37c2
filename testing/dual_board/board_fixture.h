#pragma once

// A dual-output board on the host stand-ins: a fresh root with simulated
// memory and I2C buses, the program's /dev/mem descriptor, and helpers to look
// at what the drivers left in memory and on the buses.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "chips/i2c_sim.h"
#include "platform/physmem.h"
#include "platform/physmem_sim.h"
#include "testing/temp_root.h"

namespace board_test {

constexpr uint32_t kGenerator1 = 0x43CA0000;
constexpr uint32_t kGenerator2 = 0x43CC0000;
constexpr uint32_t kAvSettings = 0x43C00000;
constexpr uint8_t kTransmitter1 = 0x39;
constexpr uint8_t kTransmitter2 = 0x3B;
constexpr uint8_t kClockSynth = 0x6A;
constexpr unsigned kPixelClockHz = 148500000;

class Board {
  public:
    Board() : mem_fd_(platform::open_physical_memory()) {}
    ~Board() {
        if (mem_fd_ >= 0) ::close(mem_fd_);
    }
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    int mem_fd() const { return mem_fd_; }
    const testing_support::TempRoot& root() const { return root_; }

    void control(const std::string& text) const { root_.write("/dev/i2c-sim/control", text); }

    template <typename T>
    T peek(uint32_t phys) const {
        T value{};
        platform::sim::read_physical(phys, &value, sizeof value);
        return value;
    }
    void poke(uint32_t phys, const void* bytes, size_t size) const {
        const int fd = ::open(root_.path("/dev/mem").c_str(), O_WRONLY);
        [[maybe_unused]] const ssize_t n = ::pwrite(fd, bytes, size, phys);
        ::close(fd);
    }
    template <typename T>
    void poke(uint32_t phys, T value) const {
        poke(phys, &value, sizeof value);
    }

    // A transmitter register ("82:b9") as the chip holds it; -1 when never written.
    int tx_reg(uint8_t addr, const std::string& key) const {
        const auto regs = chips::i2c_sim::registers(1, addr);
        const auto it = regs.find(key);
        return it == regs.end() ? -1 : it->second;
    }

    // The values written to one register of one chip, in order.
    std::vector<uint8_t> writes_to(uint8_t addr, const std::string& key) const {
        std::vector<uint8_t> values;
        for (const auto& entry : chips::i2c_sim::read_log(1))
            if (entry.addr == addr && entry.write && entry.key == key && entry.value)
                values.push_back(*entry.value);
        return values;
    }

  private:
    testing_support::TempRoot root_;
    int mem_fd_;
};

}  // namespace board_test
