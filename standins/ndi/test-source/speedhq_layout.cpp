/*
 * Finds the slices of a compressed frame by hopping from one length to the next, giving up on a
 * length that cannot be right.
 */
#include "speedhq_layout.h"

namespace ndi_test_source {

std::optional<SpeedHqLayout> walk_speedhq_frame(const std::byte* data, size_t size) {
    constexpr size_t kHeaderBytes = 4;
    constexpr size_t kLengthBytes = 3;
    if (data == nullptr || size < kHeaderBytes) return std::nullopt;
    SpeedHqLayout layout;
    layout.quantisation = static_cast<uint8_t>(data[0]);
    size_t offset = kHeaderBytes;
    for (size_t& slice : layout.slice_offsets) {
        // Also catches a previous slice whose length ran past the data, before anything there is
        // read.
        if (offset + kLengthBytes > size) return std::nullopt;
        const size_t length = static_cast<size_t>(data[offset]) |
                              static_cast<size_t>(data[offset + 1]) << 8 |
                              static_cast<size_t>(data[offset + 2]) << 16;
        if (length < kLengthBytes) return std::nullopt;
        slice = offset;
        offset += length;
    }
    // The fourth length has not been held against size yet.
    if (offset > size) return std::nullopt;
    layout.end = offset;
    return layout;
}

}  // namespace ndi_test_source
