/*
 * Simulates EDID reads as a sequence of reset, arm and start commands, followed by polling a
 * status and draining a FIFO. The sequence step, result and FIFO position live in latches of the
 * ChipState, so a read can span several transfers although the object is rebuilt for each. Setup
 * registers are examined only at the start command, so they may be written in any order before it.
 */
#include "chips/lt8618sx_ddc.h"

#include <fstream>

namespace chips {
namespace {

constexpr uint8_t kBank = 0x85;
constexpr uint8_t kControl = 0x03, kControlOn = 0xC9;
constexpr uint8_t kSinkAddress = 0x04, kEdidAddress = 0xA0;
constexpr uint8_t kOffset = 0x05, kCount = 0x06, kMaxCount = 32;
constexpr uint8_t kCommand = 0x07, kSegment1 = 0x40;
constexpr uint8_t kReset = 0x36, kArm = 0x34, kStart = 0x37;
constexpr uint8_t kClock = 0x14, kClockSet = 0x7F;
constexpr uint8_t kStatus = 0x40, kFifo = 0x83;
constexpr uint8_t kDone = 0x02, kAddressNoAck = 0x10, kDataNoAck = 0x40;

constexpr std::size_t kSegmentSize = 256, kMaxEdid = 2 * kSegmentSize;
// These numbers are stored in the state file, and idle has to stay 0 because a latch never set
// reads as 0.
enum step : uint32_t { idle, was_reset, armed };

}  // namespace

std::vector<uint8_t> Lt8618sxDdc::sink_edid() const {
    std::ifstream in(edid_path_, std::ios::binary);
    std::vector<uint8_t> edid(kMaxEdid);
    in.read(reinterpret_cast<char*>(edid.data()), static_cast<std::streamsize>(edid.size()));
    // Cut to the bytes really read; a missing file leaves an empty vector, which start takes as no
    // sink.
    edid.resize(static_cast<std::size_t>(in.gcount()));
    return edid;
}

void Lt8618sxDdc::write(uint8_t reg, uint8_t value) {
    if (reg != kCommand) return;
    const bool second_segment = value & kSegment1;
    // 0x76 splits into segment 1 and command 0x36, the reset.
    const auto command = static_cast<uint8_t>(value & ~kSegment1);
    const uint32_t at = state_.latch("ddc_step");
    const bool same_segment = state_.latch("ddc_segment") == (second_segment ? 1u : 0u);
    // A reset is accepted at any step and fixes the segment that arm and start must repeat. A
    // second arm without a new reset matches no branch and falls back to idle.
    if (command == kReset) {
        state_.set_latch("ddc_step", was_reset);
        state_.set_latch("ddc_segment", second_segment ? 1 : 0);
    } else if (command == kArm && at == was_reset && same_segment) {
        state_.set_latch("ddc_step", armed);
        return;
    } else if (command == kStart && at == armed && same_segment) {
        state_.set_latch("ddc_step", idle);
        start(second_segment);
        return;
    } else {
        state_.set_latch("ddc_step", idle);
    }
    // Reached by a reset or an out-of-order command, which both discard the previous result and
    // any unread bytes. Arm and start return earlier.
    state_.set_latch("ddc_result", 0);
    state_.set_latch("ddc_fifo_left", 0);
}

void Lt8618sxDdc::start(bool second_segment) {
    const auto reg = [&](uint8_t r) { return state_.reg(register_key(kBank, r)); };
    const uint8_t count = reg(kCount);
    // Leaves the result at the 0 set by the reset, so the status shows no completed access.
    if (reg(kControl) != kControlOn || reg(kClock) != kClockSet || count == 0 || count > kMaxCount)
        return;
    const std::vector<uint8_t> edid = sink_edid();
    // Segment 1 with offset 0x20 starts at byte 288, so a count of 32 needs a file of at least 320
    // bytes.
    const std::size_t first = (second_segment ? kSegmentSize : 0) + reg(kOffset);
    uint32_t result = kDone;
    if (edid.empty() || reg(kSinkAddress) != kEdidAddress ||
        (second_segment && edid.size() <= kSegmentSize)) {
        result |= kAddressNoAck;
    } else if (first + count > edid.size()) {
        result |= kDataNoAck;
    } else {
        // The FIFO is just a position and a count; read fetches the bytes from the file again.
        state_.set_latch("ddc_fifo_next", static_cast<uint32_t>(first));
        state_.set_latch("ddc_fifo_left", count);
    }
    state_.set_latch("ddc_result", result);
}

std::optional<uint8_t> Lt8618sxDdc::read(uint8_t reg) {
    if (reg == kStatus) return static_cast<uint8_t>(state_.latch("ddc_result"));
    if (reg != kFifo) return std::nullopt;
    const uint32_t left = state_.latch("ddc_fifo_left");
    // This is an answer of 0 from the master, unlike nullopt, which marks a register it does not
    // handle.
    if (left == 0) return 0;
    const uint32_t next = state_.latch("ddc_fifo_next");
    const std::vector<uint8_t> edid = sink_edid();
    state_.set_latch("ddc_fifo_next", next + 1);
    state_.set_latch("ddc_fifo_left", left - 1);
    // The bound matters if the file has become shorter since the start command.
    return next < edid.size() ? edid[next] : 0;
}

}  // namespace chips
