#pragma once

// The layout of one compressed SpeedHQ frame (or field) as NDI carries it:
// byte 0 the quantisation, three more header bytes, then four slices, each
// opened by a 3-byte little-endian length that counts the whole slice.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace ndi_test_source {

struct SpeedHqLayout {
    uint8_t quantisation = 0;
    std::array<size_t, 4> slice_offsets{};  // where each slice's length bytes start
    size_t end = 0;                         // just past the fourth slice
};

// The layout, or nullopt when the four slices do not fit in size bytes or a
// slice is too short to hold its own length. Bytes after the end are allowed
// (encoders pad frames).
std::optional<SpeedHqLayout> walk_speedhq_frame(const std::byte* data, size_t size);

}  // namespace ndi_test_source
