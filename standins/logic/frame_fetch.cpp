/*
 * Gathers the four or eight slices of a compressed frame into one packet behind a 4-byte header.
 * fetch_frame reserves the header, lets append_field add field 0, and only then knows where field
 * 1 starts: at the packet's size so far. append_field checks a slice's length before it grows the
 * packet by it. After a failure the packet is partly filled, so it is of use only when the result
 * is true.
 */
#include "logic_model/frame_fetch.h"

#include <cstdio>

namespace logic_model {
namespace {

constexpr uint32_t kLengthBytes = 3;
constexpr uint32_t kHeaderBytes = 4;

std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

// Appends the four slices of one field.
bool append_field(const PhysicalMemory& memory, const std::array<uint32_t, 4>& slices,
                  uint32_t room, std::vector<uint8_t>& packet, std::string& error) {
    uint32_t field_bytes = kHeaderBytes;  // the frame's own header takes room too
    for (int k = 0; k < 4; ++k) {
        const std::string which = "slice " + std::to_string(k) + " at " + hex(slices[k]);
        uint8_t length_bytes[kLengthBytes];
        // Tested before the subtraction, which is unsigned: address 2 less 3 would wrap to
        // 0xffffffff.
        if (slices[k] < kLengthBytes ||
            !memory.read(slices[k] - kLengthBytes, length_bytes, kLengthBytes)) {
            error = which + " lies outside the memory";
            return false;
        }
        // Lowest byte first: 0x34 0x12 0x00 gives 0x1234, 4660 bytes.
        const uint32_t length = length_bytes[0] | length_bytes[1] << 8 | length_bytes[2] << 16;
        if (length < kLengthBytes) {
            error = which + " is " + std::to_string(length) + " bytes long";
            return false;
        }
        field_bytes += length;
        if (field_bytes > room) {
            error = which + " ends beyond the field's room of " + std::to_string(room) + " bytes";
            return false;
        }
        const std::size_t at = packet.size();
        packet.resize(at + length);
        // The length counts its own three bytes, so they are read again and stay in the packet.
        if (!memory.read(slices[k] - kLengthBytes, packet.data() + at, length)) {
            error = which + " runs past the end of the memory";
            return false;
        }
    }
    return true;
}

}  // namespace

bool fetch_frame(const PhysicalMemory& memory, const FrameRecord& record, bool both_fields,
                 std::vector<uint8_t>& packet, std::string& error) {
    packet.assign(kHeaderBytes, 0);
    packet[0] = static_cast<uint8_t>(record.quantisation);
    if (!append_field(memory, record.field0, both_fields ? kFieldRoom : kFrameRoom, packet,
                      error)) {
        error = "field 0 " + error;
        return false;
    }
    // An offset of 4 tells the decoder that one field (the whole frame) follows.
    const std::size_t second = both_fields ? packet.size() : kHeaderBytes;
    // Lowest byte first: four slices of 1000 bytes put field 1 at 4004, written as 0xa4 0x0f 0x00.
    packet[1] = static_cast<uint8_t>(second);
    packet[2] = static_cast<uint8_t>(second >> 8);
    packet[3] = static_cast<uint8_t>(second >> 16);
    if (both_fields && !append_field(memory, record.field1, kFieldRoom, packet, error)) {
        error = "field 1 " + error;
        return false;
    }
    return true;
}

}  // namespace logic_model
