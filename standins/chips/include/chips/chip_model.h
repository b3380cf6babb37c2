#pragma once

#include <cstdint>
#include <string>

namespace chips {

// One simulated chip as the bus sees it: byte registers behind a register
// pointer. A model keeps everything it knows in its ChipState, so that it is
// rebuilt from the state file for every transfer.
class ChipModel {
  public:
    virtual ~ChipModel() = default;
    // The key of a register in the state file, the log and the control file,
    // including the bank or page currently selected.
    virtual std::string key(uint8_t reg) const = 0;
    virtual uint8_t read(uint8_t reg) = 0;
    virtual void write(uint8_t reg, uint8_t value) = 0;
};

}  // namespace chips
