#pragma once

// A frame record as the network may send it, read from a fuzz input, and the
// dual-output engine mapped onto simulated decoder memory.

#include <memory>
#include <optional>
#include <vector>

#include "NdiReceiver.h"
#include "fuzz_input.h"
#include "simulated_decoder.h"

namespace fuzz {

// Little-endian fields xres, yres, frame_rate_N, frame_rate_D (4 bytes each),
// the frame format type (1 byte), FourCC (4 bytes), a size to pad the data to
// with zeros (4 bytes; none at 5 MiB or more; kPlannedData: the rest is a plan
// for planned_slices), then the frame's bytes.
struct FrameInput {
    NDIlib_video_frame_v2_t frame{};
    std::vector<uint8_t> bytes;  // what frame.p_data points to
};
inline constexpr uint32_t kPlannedData = 0xFFFFFFFF;
std::unique_ptr<FrameInput> read_frame(FieldReader& in);

// A frame's video format code and rate flag (nullopt: left as it was), row by
// row as the format table gives them.
struct Code {
    uint32_t code;
    std::optional<bool> rate;
};
Code expected_code(const NDIlib_video_frame_v2_t& f, bool uhd);

// The 3-byte little-endian length of a slice.
inline uint32_t length_at(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16); }

// Whether a frame's four slices, each at least its own length field, end
// inside its data and the room it goes to: such a frame is pushed, no other.
bool well_formed(const std::vector<uint8_t>& bytes, uint64_t room);

// A frame's data built from a plan, so that slices each valid may together
// pass the room of a field or a frame: four slice lengths (4 bytes each,
// taken as 3 to 1.5 MiB + 3), how many bytes to add after the fourth slice
// or, past 127, to cut from its end (1 byte), then filler repeated through
// the data; each slice starts with its 3-byte length.
std::vector<uint8_t> planned_slices(FieldReader& plan);

// A new engine for one input, on decoder memory mapped once for the whole run
// (mapping waits half a second, as the decoder does at start) in the run's
// root, with the register block as mapping left it: nothing an input does
// carries over to the next.
struct MappedDecoder {
    MappedDecoder();
    NdiReceiver engine;
    SimulatedDecoder& hw;
};

}  // namespace fuzz
