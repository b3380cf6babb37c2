// Frame classification and the frame push: a frame record from the network
// with arbitrary sizes, rates, sampling, field type and bytes, pushed into a
// decoder on simulated memory whose logic reads and shows arbitrary buffers.
//
// Input: the buffer the logic reads and the one it shows (1 byte each), then a
// frame record (support/frame_input.h), whose data may be planned: slices each
// valid that together pass the room of a field or a frame, which random bytes
// padded with zeros never are.

#include <algorithm>
#include <cstring>
#include <mutex>

#include "frame_input.h"

namespace {

constexpr uint32_t kFieldOffset = 0x200000;

void check_code(NdiReceiver& engine, const NDIlib_video_frame_v2_t& f, bool uhd) {
    const bool rate_before = !engine.m_rate;
    engine.m_rate = rate_before;
    engine.set_decode_video_format(f);
    const fuzz::Code expected = fuzz::expected_code(f, uhd);
    FUZZ_CHECK(engine.decode_video_format == expected.code);
    FUZZ_CHECK(engine.m_rate == expected.rate.value_or(rate_before));
}

// What the logic is told of an accepted frame: four slices that follow each
// other from byte 4 by their own length fields, all inside the frame's data and
// the room of the field, holding the frame's bytes.
void check_pushed(fuzz::MappedDecoder& d, const std::vector<uint8_t>& bytes, int buffer,
                  uint32_t offset, uint32_t room, const volatile uint32_t (&slices)[4]) {
    const uint8_t* stored = d.hw.buffer(buffer) + offset;
    const uint32_t physical = d.hw.physical(buffer) + offset;
    uint64_t expected = 4;
    for (int k = 0; k < 4; ++k) {
        FUZZ_CHECK(slices[k] == physical + expected + 3);
        FUZZ_CHECK(expected + 3 <= std::min<uint64_t>(bytes.size(), room));
        const uint32_t length = fuzz::length_at(bytes.data() + expected);
        FUZZ_CHECK(length >= 3);
        expected += length;
    }
    FUZZ_CHECK(expected <= bytes.size() && expected <= room);
    FUZZ_CHECK(std::memcmp(stored, bytes.data(), expected) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::MappedDecoder d;
    NdiReceiver uhd_engine(kUhdProfile);
    fuzz::FieldReader in(data, size);
    const uint8_t reading = in.u8();
    const uint8_t shown = in.u8();
    const auto input = fuzz::read_frame(in);
    const NDIlib_video_frame_v2_t& frame = input->frame;
    const std::vector<uint8_t>& bytes = input->bytes;

    // The frame's rate at each size the table names, then the frame itself.
    for (const auto& [x, y] : {std::pair{1280, 720}, {1920, 540}, {1920, 1080}, {3840, 2160}}) {
        NDIlib_video_frame_v2_t sized = frame;
        sized.xres = x;
        sized.yres = y;
        check_code(d.engine, sized, false);
        check_code(uhd_engine, sized, true);
    }
    check_code(d.engine, frame, false);
    check_code(uhd_engine, frame, true);

    std::lock_guard<std::mutex> push(d.engine.m_mtxFramePush);
    d.engine.update_frame_meta(frame);
    volatile codec_info_str& regs = d.hw.regs();
    FUZZ_CHECK(regs.read_pix_limit == static_cast<uint16_t>(frame.xres));
    FUZZ_CHECK(regs.read_line_limit == static_cast<uint16_t>(frame.yres));

    regs.currect_read_buff = reading;
    regs.lastwriteBuffer = shown;
    const bool lone_field = !d.engine.field_recv_check;
    bool pushed = false;
    switch (frame.frame_format_type) {
        case NDIlib_frame_format_type_progressive:
            pushed = d.engine.update_frame_info_prog(frame);
            FUZZ_CHECK(pushed == fuzz::well_formed(bytes, NdiReceiver::codec_frame_buff_size));
            if (pushed) {
                const int n = regs.lastwriteBuffer;
                FUZZ_CHECK(n != reading && n != shown);
                check_pushed(d, bytes, n, 0, NdiReceiver::codec_frame_buff_size,
                             regs.codec_multi_frame_info[n].frame_sl_ba_f0);
            }
            break;
        case NDIlib_frame_format_type_field_0:
            pushed = d.engine.update_frame_info_f0(frame);
            FUZZ_CHECK(pushed == fuzz::well_formed(bytes, kFieldOffset));
            if (pushed) {
                const int n = d.engine.m_nxtBuffer;
                FUZZ_CHECK(n != reading && n != shown);
                check_pushed(d, bytes, n, 0, kFieldOffset,
                             regs.codec_multi_frame_info[n].frame_sl_ba_f0);
            }
            break;
        case NDIlib_frame_format_type_field_1:
            pushed = d.engine.update_frame_info_f1(frame);
            FUZZ_CHECK(pushed ==
                       fuzz::well_formed(bytes, NdiReceiver::codec_frame_buff_size - kFieldOffset));
            if (pushed) {
                const int n = d.engine.m_nxtBuffer_f1;
                if (lone_field) FUZZ_CHECK(n != reading && n != shown);
                check_pushed(d, bytes, n, kFieldOffset,
                             NdiReceiver::codec_frame_buff_size - kFieldOffset,
                             regs.codec_multi_frame_info[n].frame_sl_ba_f1);
            }
            break;
        default:
            break;
    }
    return 0;
}
