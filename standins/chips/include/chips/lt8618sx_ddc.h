#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "chips/chip_state.h"

namespace chips {

// The DDC master of an LT8618SX (bank 85) and the sink on the transmitter's
// HDMI port, whose EDID is a file (up to 512 bytes: segment 0, then segment
// 1). No file: no sink answers. Like the chip, it reads only when set up
// (85:03 C9, 85:14 7F, a count of 1-32 in 85:06) and commanded in order in
// 85:07 (reset x6, arm x4, start x7, with bit 6 for segment 1 on all three);
// any other command returns it to idle. An access completes at its start
// (the bus layer is slower than the DDC): 85:40 reads 02 (done), 12 (address
// or segment not acknowledged) or 42 (data past the sink's end not
// acknowledged), 00 while no access completed, and the FIFO 85:83 gives the
// bytes read, once each (00 when empty).
class Lt8618sxDdc {
  public:
    Lt8618sxDdc(ChipState& state, std::string edid_path)
        : state_(state), edid_path_(std::move(edid_path)) {}

    // The registers the master answers itself; nothing for plain ones.
    std::optional<uint8_t> read(uint8_t reg);
    // After the value was stored.
    void write(uint8_t reg, uint8_t value);

  private:
    void start(bool second_segment);
    std::vector<uint8_t> sink_edid() const;

    ChipState& state_;
    std::string edid_path_;
};

}  // namespace chips
