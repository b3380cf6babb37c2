// The stored splash frames, /etc/black.encoded and /etc/still.encoded, loaded
// for the screen-saver setting that names each and pushed into a decoder on
// simulated memory whose output shows the splash format.
//
// Input: the setting (low bit of 1 byte: 0 black, 1 still), the size to pad
// the file to with zeros (4 bytes; none at 9 MiB or more, so files pass the
// 8 MiB buffer; fuzz::kPlannedData: the rest is a plan, support/frame_input.h),
// then the file's bytes. The other splash file holds a frame of its own.

#include <cstring>
#include <string>
#include <vector>

#include "frame_input.h"

namespace {

constexpr const char* kFiles[] = {"/etc/black.encoded", "/etc/still.encoded"};
constexpr uint32_t kMaxPaddedSize = 9u << 20;
constexpr uint32_t kSplashCode = 5;  // 1920x1080 at 30 frames per second

// A small frame whose four slices fit, unlike any the input is likely to make.
std::vector<uint8_t> other_frame() {
    std::vector<uint8_t> bytes(64, 0x5a);
    for (size_t at = 4; at < 64; at += 15) {
        bytes[at] = 15;
        bytes[at + 1] = bytes[at + 2] = 0;
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::MappedDecoder d;
    NdiReceiver& engine = d.engine;
    fuzz::FieldReader in(data, size);
    int setting = in.u8() & 1;
    const uint32_t pad = in.u32();
    std::vector<uint8_t> bytes;
    if (pad == fuzz::kPlannedData) {
        bytes = fuzz::planned_slices(in);
    } else {
        bytes.assign(in.rest().begin(), in.rest().end());
        if (pad < kMaxPaddedSize && bytes.size() < pad) bytes.resize(pad);
    }
    const std::vector<uint8_t> other = other_frame();
    const auto as_text = [](const std::vector<uint8_t>& b) {
        return std::string(reinterpret_cast<const char*>(b.data()), b.size());
    };
    fuzz::root().write(kFiles[setting], as_text(bytes));
    fuzz::root().write(kFiles[1 - setting], as_text(other));

    // The output has taken the splash format.
    engine.decode_video_format_last = kSplashCode;
    const bool pushed = engine.UpdateSplashScreenBuffer(setting);
    const bool fits = !bytes.empty() && bytes.size() < NdiReceiver::splash_buffer_size;
    FUZZ_CHECK(pushed == (fits && fuzz::well_formed(bytes, NdiReceiver::codec_frame_buff_size)));
    if (!pushed) return 0;
    FUZZ_CHECK(engine.decode_video_format == kSplashCode);
    volatile codec_info_str& regs = d.hw.regs();
    FUZZ_CHECK(regs.read_pix_limit == 1920 && regs.read_line_limit == 1080);
    // The decoder holds the chosen file's frame up to the end of its slices.
    size_t end = 4;
    for (int k = 0; k < 4; ++k) end += fuzz::length_at(bytes.data() + end);
    FUZZ_CHECK(std::memcmp(d.hw.buffer(regs.lastwriteBuffer), bytes.data(), end) == 0);
    return 0;
}
