// Frame classification and the frame push: a frame record from the network
// with arbitrary sizes, rates, sampling, field type and bytes, pushed into a
// decoder on simulated memory whose logic reads and shows arbitrary buffers.
//
// Input: the buffer the logic reads and the one it shows (1 byte each), then a
// frame record (support/frame_input.h).

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>

#include "frame_input.h"

namespace {

constexpr uint32_t kFieldOffset = 0x200000;

struct Code {
    uint32_t code;
    std::optional<bool> rate;  // m_rate afterwards; nullopt: as it was
};

// The code of a frame by its size, type and whole-number rate, row by row
// as the format table gives it.
Code expected_code(const NDIlib_video_frame_v2_t& f, bool uhd) {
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
        if (r <= 25) return {static_cast<uint32_t>(r - 22), false};
        if (r <= 29) return {4, true};
        if (r == 30) return {5, false};
        if (r == 50) return {41, false};
        return r <= 59 ? Code{42, true} : Code{43, false};
    }
    if (uhd && f.yres == 2160 && f.xres == 3840) {
        if (r <= 23) return {49, true};
        if (r <= 25) return {static_cast<uint32_t>(r + 26), false};
        if (r <= 29) return {52, true};
        if (r == 30) return {53, false};
        return {0, r != 50 && r <= 59};
    }
    return {0, std::nullopt};
}

void check_code(NdiReceiver& engine, const NDIlib_video_frame_v2_t& f, bool uhd) {
    const bool rate_before = !engine.m_rate;
    engine.m_rate = rate_before;
    engine.set_decode_video_format(f);
    const Code expected = expected_code(f, uhd);
    FUZZ_CHECK(engine.decode_video_format == expected.code);
    FUZZ_CHECK(engine.m_rate == expected.rate.value_or(rate_before));
}

uint32_t length_at(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16); }

// Whether a frame's four slices, each at least its own length field, end
// inside its data and the room it goes to: such a frame is pushed, no other.
bool well_formed(const std::vector<uint8_t>& bytes, uint64_t room) {
    uint64_t end = 4;
    for (int k = 0; k < 4; ++k) {
        if (end + 3 > bytes.size()) return false;
        const uint32_t length = length_at(bytes.data() + end);
        if (length < 3) return false;
        end += length;
    }
    return end <= bytes.size() && end <= room;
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
        const uint32_t length = length_at(bytes.data() + expected);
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
            FUZZ_CHECK(pushed == well_formed(bytes, NdiReceiver::codec_frame_buff_size));
            if (pushed) {
                const int n = regs.lastwriteBuffer;
                FUZZ_CHECK(n != reading && n != shown);
                check_pushed(d, bytes, n, 0, NdiReceiver::codec_frame_buff_size,
                             regs.codec_multi_frame_info[n].frame_sl_ba_f0);
            }
            break;
        case NDIlib_frame_format_type_field_0:
            pushed = d.engine.update_frame_info_f0(frame);
            FUZZ_CHECK(pushed == well_formed(bytes, kFieldOffset));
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
                       well_formed(bytes, NdiReceiver::codec_frame_buff_size - kFieldOffset));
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
