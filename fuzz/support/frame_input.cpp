#include "frame_input.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace fuzz {

namespace {

constexpr uint32_t kMaxPaddedSize = 5u << 20;

}  // namespace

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
    const uint32_t pad_to = pad < kMaxPaddedSize ? pad : 0;
    f->bytes.assign(in.rest().begin(), in.rest().end());
    if (f->bytes.size() < pad_to) f->bytes.resize(pad_to);
    frame.p_data = f->bytes.empty() ? nullptr : f->bytes.data();
    frame.data_size_in_bytes = static_cast<int>(f->bytes.size());
    return f;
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
        std::memcpy(&mapped_registers, owner.codec_frame_info, sizeof mapped_registers);
        hw = std::make_unique<SimulatedDecoder>(mem);
    }
    NdiReceiver owner;
    codec_info_str mapped_registers;
    std::unique_ptr<SimulatedDecoder> hw;
};

SharedMapping& shared_mapping() {
    root();
    static SharedMapping m;
    return m;
}

}  // namespace

MappedDecoder::MappedDecoder() : hw(*shared_mapping().hw) {
    const SharedMapping& m = shared_mapping();
    std::memcpy(m.owner.codec_frame_info, &m.mapped_registers, sizeof m.mapped_registers);
    engine.codec_frame_info_ba = m.owner.codec_frame_info_ba;
    engine.codec_frame_buffs_ba = m.owner.codec_frame_buffs_ba;
    engine.codec_frame_info = m.owner.codec_frame_info;
    std::copy(std::begin(m.owner.codec_frame_buff), std::end(m.owner.codec_frame_buff),
              std::begin(engine.codec_frame_buff));
    engine.DeviceName = m.owner.DeviceName;
}

}  // namespace fuzz
