#include "frame_input.h"

#include <fcntl.h>
#include <unistd.h>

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

MappedDecoder::MappedDecoder() {
    const std::string mem = root().path("/dev/mem");
    const int fd = open(mem.c_str(), O_RDWR | O_CLOEXEC);
    FUZZ_CHECK(fd >= 0);
    // As the programs do: the addresses announced to the logic are those mapped.
    engine.codec_frame_info_ba = SimulatedDecoder::kInfoBase;
    engine.codec_frame_buffs_ba = SimulatedDecoder::kBuffersBase;
    engine.map_NdiReceiver_mem(fd, engine.codec_frame_info_ba, engine.codec_frame_buffs_ba);
    close(fd);
    FUZZ_CHECK(engine.codec_frame_info != nullptr);
    hw = std::make_unique<SimulatedDecoder>(mem);
}

MappedDecoder& mapped_decoder() {
    root();
    static MappedDecoder d;
    return d;
}

}  // namespace fuzz
