#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace chips {

// The persistent state of one simulated chip: its register bytes by key ("82:b9"
// for a banked chip, "60" for a flat one) and the chip's internal latches by
// name (current bank or page, register pointer, PLL lock). Kept as a text file
// under <root>/dev/i2c-sim/ so that it outlives the process that programmed it.
class ChipState {
  public:
    static ChipState load(const std::string& path);
    void save(const std::string& path) const;

    // Register bytes that were never written read as 0.
    uint8_t reg(const std::string& key) const;
    void set_reg(const std::string& key, uint8_t value);
    // Forgets every register byte (a chip reset to its power-on values).
    void clear_registers() { registers_.clear(); }
    uint32_t latch(const std::string& name, uint32_t fallback = 0) const;
    void set_latch(const std::string& name, uint32_t value);

    const std::map<std::string, uint8_t>& registers() const { return registers_; }

  private:
    std::map<std::string, uint8_t> registers_;
    std::map<std::string, uint32_t> latches_;
};

// Keys: "<bank>:<reg>" with two lower-case hex digits each, or "<reg>".
std::string register_key(uint8_t reg);
std::string register_key(uint8_t bank, uint8_t reg);

}  // namespace chips
