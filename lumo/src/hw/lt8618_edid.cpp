// The sink's EDID, read through the transmitter's DDC master (bank 85) in
// blocks of 32 bytes: the base block and its first extension from segment 0,
// further extensions from segment 1.

#include <chrono>
#include <cstdio>
#include <thread>

#include "lumo/src/hw/lt8618.h"

using namespace std::chrono_literals;

namespace {

constexpr int kBlockSize = 32;
constexpr int kBlocksPerSegment = 256 / kBlockSize;
constexpr int kBlocksPerEdidBlock = 128 / kBlockSize;
constexpr int kExtensionCount = 126;  // byte of the base block; its low 2 bits count here
constexpr int kLastExtensionByte = 255;

// 85:07, the DDC command: reset, then arm, then start a read; bit 6 reads
// from segment 1.
constexpr uint16_t kDdcCommand = 0x8507;
constexpr uint8_t kDdcReset = 0x36, kDdcArm = 0x34, kDdcRead = 0x37, kDdcSegment1 = 0x40;
constexpr uint16_t kDdcOffset = 0x8505;
constexpr uint16_t kDdcStatus = 0x8540;
constexpr int kAccessDone = 0x02, kNoAck = 0x50;
constexpr uint16_t kDdcFifo = 0x8583;

}  // namespace

bool lt8618::read_edid_block(uint8_t* edid, int block, bool second_segment) {
    const uint8_t segment = second_segment ? kDdcSegment1 : 0;
    write_regs({{kDdcOffset, static_cast<uint8_t>(block * kBlockSize)},
                {kDdcCommand, static_cast<uint8_t>(kDdcReset | segment)},
                {kDdcCommand, static_cast<uint8_t>(kDdcArm | segment)},
                {kDdcCommand, static_cast<uint8_t>(kDdcRead | segment)}});
    std::this_thread::sleep_for(5ms);
    const int status = read_reg(kDdcStatus);
    if (!(status & kAccessDone)) {
        std::printf("\r\nread edid failed: accs not done");
        return false;
    }
    if (status & kNoAck) {
        std::printf("\r\nread edid failed: no ack");
        return false;
    }
    std::printf("\n");
    for (int i = 0; i < kBlockSize; ++i) {
        // A failed read leaves 0xFF, as the bus would.
        const auto byte = static_cast<uint8_t>(read_reg(kDdcFifo));
        edid[block * kBlockSize + i] = byte;
        std::printf("0x%x ", byte);
    }
    return true;
}

void lt8618::LT8918SXB_Read_EDID() {
    // Master on, sink address A0, 32 bytes per access.
    write_regs(
        {{0x8503, 0xC9}, {0x8504, 0xA0}, {kDdcOffset, 0x00}, {0x8506, 0x20}, {0x8514, 0x7F}});
    const auto read_edid = [&] {
        for (int block = 0; block < kBlocksPerSegment; ++block) {
            if (!read_edid_block(Sink_EDID, block, false)) return;
            if (block == kBlocksPerEdidBlock - 1 && (Sink_EDID[kExtensionCount] & 0x03) == 0)
                return;
        }
        const int extensions = Sink_EDID[kExtensionCount] & 0x03;
        if (extensions < 2) return;
        const int blocks = extensions == 2 ? kBlocksPerEdidBlock : kBlocksPerSegment;
        for (int block = 0; block < blocks; ++block)
            if (!read_edid_block(Sink_EDID2, block, true)) return;
        std::printf("\r\nread edid succeeded, checksum = 0x%x", Sink_EDID[kLastExtensionByte]);
    };
    read_edid();
    // The master hands the bus back on every ending.
    write_regs({{0x8503, 0xC2}, {kDdcCommand, 0x1F}});
}
