#pragma once

// A compressed frame as the decoder reads it from memory: nothing but what the
// registers point at.

#include <cstdint>
#include <string>
#include <vector>

#include "logic_model/decoder_block.h"
#include "logic_model/physical_memory.h"

namespace logic_model {

// Room of a progressive frame in its buffer, and of each field.
inline constexpr uint32_t kFrameRoom = 0x400000;
inline constexpr uint32_t kFieldRoom = 0x200000;

// Builds the SpeedHQ packet of the frame in `record`: the record's
// quantisation byte, the offset of the second field (4 when there is one field
// only), then the four slices of field 0 (and of field 1 when `both_fields`),
// each read from 3 bytes before its data address, as long as its own 3-byte
// length says. False with `error` set when a slice lies outside the memory,
// has a length shorter than its length bytes or the field outgrows its room.
bool fetch_frame(const PhysicalMemory& memory, const FrameRecord& record, bool both_fields,
                 std::vector<uint8_t>& packet, std::string& error);

}  // namespace logic_model
