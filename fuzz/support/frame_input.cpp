/*
 * Builds video frames from fuzz bytes, predicts what the engine should make of them and lends each
 * input an engine on shared simulated memory. read_frame takes the header fields and then either
 * the raw rest or a plan that planned_slices expands; both draw on one FieldReader, so the order
 * of the reads is the input format. expected_code and well_formed depend on their arguments alone.
 * Each MappedDecoder borrows one static mapping and resets its registers, so making a second while
 * the first is in use would disturb the first.
 */
#include "frame_input.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

namespace fuzz {

namespace {

constexpr uint32_t kMaxPaddedSize = 5u << 20;
// Four slices of up to this length together pass the largest room (4 MiB),
// and two of them pass a field's.
constexpr uint32_t kLongestPlannedSlice = 1536 * 1024 + 3;

}  // namespace

std::vector<uint8_t> planned_slices(FieldReader& plan) {
    uint32_t lengths[4];
    uint64_t total = 4;
    for (uint32_t& length : lengths) {
        // The remainder is at most 1572864, so a field of 0 gives 3, 1572864 gives the longest
        // slice, 1572867, and 1572865 wraps to 3 again.
        length = 3 + plan.u32() % (kLongestPlannedSlice - 2);
        total += length;
    }
    const uint8_t tail = plan.u8();
    const std::string_view filler = plan.rest();
    // Holds all four slices whole even when the plan cuts, so the length fields written below stay
    // inside; the cut comes last.
    std::vector<uint8_t> bytes(total + (tail < 128 ? tail : 0));
    // The filler repeated, doubling what is there (megabytes byte by byte
    // under the sanitizers would cost the run most of its inputs).
    const std::string_view pattern = filler.empty() ? std::string_view("\x01\x02\x03", 3) : filler;
    const size_t first = std::min(pattern.size(), bytes.size());
    std::memcpy(bytes.data(), pattern.data(), first);
    // A 3-byte pattern grows to 6, then 12 bytes. Each copy starts at the front and takes no more
    // than is there, so the ranges never overlap and the pattern stays in step.
    for (size_t have = first; have < bytes.size(); have *= 2)
        std::memcpy(bytes.data() + have, bytes.data(), std::min(have, bytes.size() - have));
    // The first four bytes belong to no slice and keep their filler.
    uint64_t at = 4;
    for (const uint32_t length : lengths) {
        bytes[at] = length & 0xFF;
        bytes[at + 1] = (length >> 8) & 0xFF;
        bytes[at + 2] = length >> 16;
        at += length;
    }
    // A tail of 130 cuts two bytes and 128 none. The limit keeps the subtraction from wrapping:
    // four 3-byte slices total 16 bytes, fewer than the 127 that a tail of 255 asks for.
    if (tail >= 128) bytes.resize(total - std::min<uint64_t>(tail - 128, total));
    return bytes;
}

// The record stays at one heap address because frame.p_data points into its own bytes; a copied
// record would still point at the first one's data.
std::unique_ptr<FrameInput> read_frame(FieldReader& in) {
    auto f = std::make_unique<FrameInput>();
    NDIlib_video_frame_v2_t& frame = f->frame;
    frame.xres = static_cast<int>(in.u32());
    frame.yres = static_cast<int>(in.u32());
    frame.frame_rate_N = static_cast<int>(in.u32());
    frame.frame_rate_D = static_cast<int>(in.u32());
    frame.frame_format_type = static_cast<NDIlib_frame_format_type_e>(in.u8());
    // Enumeration values stay inside the type's range (31 bits).
    frame.FourCC = static_cast<NDIlib_FourCC_video_type_e>(in.u32() & 0x7FFFFFFF);
    const uint32_t pad = in.u32();
    if (pad == kPlannedData) {
        f->bytes = planned_slices(in);
    } else {
        f->bytes.assign(in.rest().begin(), in.rest().end());
        // A pad below the data's size cuts nothing.
        if (pad < kMaxPaddedSize && f->bytes.size() < pad) f->bytes.resize(pad);
    }
    // Set after the last resize, which may move the storage.
    frame.p_data = f->bytes.empty() ? nullptr : f->bytes.data();
    frame.data_size_in_bytes = static_cast<int>(f->bytes.size());
    return f;
}

Code expected_code(const NDIlib_video_frame_v2_t& f, bool uhd) {
    // Whole-number division: 30000/1001 gives 29 and 60000/1001 gives 59, which is why those
    // bounds carry the true flag. Dividing in 64 bits keeps the lowest int over -1 from
    // overflowing, and a zero denominator counts as rate 0.
    const int64_t r = f.frame_rate_D == 0 ? 0 : int64_t{f.frame_rate_N} / f.frame_rate_D;
    if (f.yres == 720) {
        if (f.xres != 1280) return {0, std::nullopt};
        return r <= 50 ? Code{6, false} : r <= 59 ? Code{7, true} : Code{8, false};
    }
    if (f.yres == 540 || f.yres == 539) {
        if (f.xres != 1920) return {0, std::nullopt};
        if (f.frame_format_type == NDIlib_frame_format_type_progressive) return {0, false};
        return r <= 25 ? Code{19, false} : r <= 29 ? Code{20, true} : Code{21, false};
    }
    if (f.yres == 1080 && f.xres == 1920) {
        if (r <= 23) return {1, true};
        // 24 gives code 2 and 25 gives 3.
        if (r <= 25) return {static_cast<uint32_t>(r - 22), false};
        if (r <= 29) return {4, true};
        if (r == 30) return {5, false};
        if (r == 50) return {41, false};
        // Rates 31 to 49 land here with 51 to 59 and give 42.
        return r <= 59 ? Code{42, true} : Code{43, false};
    }
    if (uhd && f.yres == 2160 && f.xres == 3840) {
        if (r <= 23) return {49, true};
        if (r <= 25) return {static_cast<uint32_t>(r + 26), false};
        if (r <= 29) return {52, true};
        if (r == 30) return {53, false};
        // No code above 30, yet the flag is still set: true for 31 to 49 and 51 to 59, false for
        // 50 and from 60 up.
        return {0, r != 50 && r <= 59};
    }
    return {0, std::nullopt};
}

bool well_formed(const std::vector<uint8_t>& bytes, uint64_t room) {
    uint64_t end = 4;
    for (int k = 0; k < 4; ++k) {
        // Guards the three-byte read below. A slice that runs past the data is caught here on the
        // next turn, the fourth by the return.
        if (end + 3 > bytes.size()) return false;
        const uint32_t length = length_at(bytes.data() + end);
        if (length < 3) return false;
        end += length;
    }
    // Four slices of 15 end at 4 + 60 = 64, so 64 bytes of data pass and 63 fail.
    return end <= bytes.size() && end <= room;
}

namespace {

// The mapping every input's engine borrows, and the register block as it
// stood once mapped.
struct SharedMapping {
    SharedMapping() {
        const std::string mem = root().path("/dev/mem");
        const int fd = open(mem.c_str(), O_RDWR | O_CLOEXEC);
        FUZZ_CHECK(fd >= 0);
        // As the programs do: the addresses announced to the logic are those mapped.
        owner.codec_frame_info_ba = SimulatedDecoder::kInfoBase;
        owner.codec_frame_buffs_ba = SimulatedDecoder::kBuffersBase;
        owner.map_NdiReceiver_mem(fd, owner.codec_frame_info_ba, owner.codec_frame_buffs_ba);
        close(fd);
        FUZZ_CHECK(owner.codec_frame_info != nullptr);
        // Copied before the simulated decoder is attached, so it holds what mapping alone left.
        std::memcpy(&mapped_registers, owner.codec_frame_info, sizeof mapped_registers);
        hw = std::make_unique<SimulatedDecoder>(mem);
    }
    NdiReceiver owner;
    codec_info_str mapped_registers;
    std::unique_ptr<SimulatedDecoder> hw;
};

SharedMapping& shared_mapping() {
    // Built before m, the root is destroyed after it at exit.
    root();
    static SharedMapping m;
    return m;
}

}  // namespace

MappedDecoder::MappedDecoder() : hw(*shared_mapping().hw) {
    const SharedMapping& m = shared_mapping();
    std::memcpy(m.owner.codec_frame_info, &m.mapped_registers, sizeof m.mapped_registers);
    // Handing over the owner's addresses and pointers replaces a call to map_NdiReceiver_mem and
    // its wait.
    engine.codec_frame_info_ba = m.owner.codec_frame_info_ba;
    engine.codec_frame_buffs_ba = m.owner.codec_frame_buffs_ba;
    engine.codec_frame_info = m.owner.codec_frame_info;
    std::copy(std::begin(m.owner.codec_frame_buff), std::end(m.owner.codec_frame_buff),
              std::begin(engine.codec_frame_buff));
    engine.DeviceName = m.owner.DeviceName;
}

}  // namespace fuzz
