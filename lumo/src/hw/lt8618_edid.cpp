// The sink's EDID, read through the transmitter's DDC master (bank 85) in
// blocks of 32 bytes: the base block and its first extension from segment 0,
// further extensions from segment 1.

#include <chrono>
#include <cstdio>
#include <thread>

#include "common/lt8618/lt8618_regs.h"
#include "lumo/src/hw/lt8618.h"

using namespace std::chrono_literals;
using namespace lt8618_regs;

namespace {

constexpr int kBlockSize = 32;
constexpr int kBlocksPerSegment = 256 / kBlockSize;
constexpr int kBlocksPerEdidBlock = 128 / kBlockSize;
constexpr int kExtensionCount = 126;  // byte of the base block; its low 2 bits count here
constexpr int kLastExtensionByte = 255;

}  // namespace

bool lt8618::read_edid_block(uint8_t* edid, int block, bool second_segment) {
    const uint8_t segment = second_segment ? kDdcSegment1 : 0;
    const lt8618_reg read[] = {
        {kDdcOffset, static_cast<uint8_t>(block * kBlockSize)},    // the block's first byte
        {kDdcCommand, static_cast<uint8_t>(kDdcReset | segment)},  // reset the master
        {kDdcCommand, static_cast<uint8_t>(kDdcArm | segment)},    // arm it
        {kDdcCommand, static_cast<uint8_t>(kDdcRead | segment)},   // and read
    };
    write_regs(read);
    std::this_thread::sleep_for(5ms);
    const int status = read_reg(kDdcStatus);
    if (!(status & kDdcAccessDone)) {
        std::printf("\r\nread edid failed: accs not done");
        return false;
    }
    if (status & kDdcNoAck) {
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
    const lt8618_reg start[] = {
        {kDdcMode, kDdcModeMaster},  // DDC master on
        {kDdcSlave, kDdcSlaveEdid},  // sink's EDID at A0
        {kDdcOffset, 0x00},          // from the first byte
        {kDdcLength, kBlockSize},    // 32 bytes per access
        {kDdcClock, 0x7F},           // DDC clock divider
    };
    write_regs(start);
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
    const lt8618_reg stop[] = {
        {kDdcMode, kDdcModeIdle},  // DDC master off
        {kDdcCommand, kDdcIdle},   // command idle
    };
    write_regs(stop);
}
