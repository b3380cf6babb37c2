// Frame push: copies one compressed SpeedHQ frame (or field) into the next free
// frame buffer, gives the decoder its slice addresses and announces the buffer.
// The callers hold m_mtxFramePush.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "NdiReceiver.h"
#include "platform/reg_access.h"

#if defined(__ARM_NEON)
#include <arm_neon.h>
#elif defined(__arm__) || defined(__aarch64__)
// The board copies every frame with NEON; an ARM build without it would copy
// byte by byte or through the C library without anyone noticing.
#error "ARM build without NEON: compile with -mfpu=neon (cmake/armhf-toolchain.cmake)"
#endif

using platform::reg_read;
using platform::reg_write;

namespace {

constexpr uint16_t kNextToWriteMarker = 257;
constexpr uint16_t kTimecodeModulus = 255;
constexpr uint32_t kFirstSliceOffset = 4;
constexpr uint32_t kSliceLengthBytes = 3;
constexpr int kSlices = 4;

struct slice_walk {
    bool valid;
    uint32_t start[kSlices];
    uint32_t end;  // E: end of the fourth slice, or how far the walk got
};

// The slice lengths come from the network: each is read only from inside the
// frame's data, must at least cover its own length bytes, and the frame must end
// inside both its data and the room it is copied into.
slice_walk walk_slices(const NDIlib_video_frame_v2_t& frame, uint32_t room) {
    slice_walk walk{false, {}, kFirstSliceOffset};
    if (frame.p_data == nullptr || frame.data_size_in_bytes <= 0) return walk;
    const uint64_t limit =
        std::min<uint64_t>(static_cast<uint64_t>(frame.data_size_in_bytes), room);
    uint64_t pos = kFirstSliceOffset;
    for (int k = 0; k < kSlices; ++k) {
        walk.end = static_cast<uint32_t>(pos);
        if (pos + kSliceLengthBytes > limit) return walk;
        const uint8_t* p = frame.p_data + pos;
        const uint32_t length = p[0] | (p[1] << 8) | (p[2] << 16);
        if (length < kSliceLengthBytes) return walk;
        walk.start[k] = static_cast<uint32_t>(pos);
        pos += length;
    }
    walk.end = static_cast<uint32_t>(pos);
    walk.valid = pos <= limit;
    return walk;
}

// The buffer being read, the newest announced one and the one announced before
// it are never written.
bool buffer_in_use(const codec_info_str& regs, uint8_t k, uint8_t announced_before) {
    return k == reg_read(regs.currect_read_buff) || k == reg_read(regs.lastwriteBuffer) ||
           k == announced_before;
}

uint8_t next_free_buffer(const codec_info_str& regs, uint8_t after, uint8_t announced_before) {
    uint8_t m = after;
    // At most three buffers are excluded; the bound only guards against a
    // read index that the logic changes while we look.
    for (int step = 0; step < 2 * NdiReceiver::number_of_codec_frame_buff; ++step) {
        m = static_cast<uint8_t>((m + 1) % NdiReceiver::number_of_codec_frame_buff);
        if (!buffer_in_use(regs, m, announced_before)) break;
    }
    return m;
}

}  // namespace

void NdiReceiver::neoncopy(uint8_t* output, uint8_t* input, int n) {
    if (n <= 0) return;
#if defined(__ARM_NEON)
    // The frame buffers are uncached: whole 128-bit loads and stores.
    int i = 0;
    for (; n - i >= 16; i += 16) vst1q_u8(output + i, vld1q_u8(input + i));
    for (; i < n; ++i) output[i] = input[i];
#else
    // Elsewhere the C library's copy is the widest the machine has.
    std::memcpy(output, input, static_cast<size_t>(n));
#endif
}

// A new frame starts in m_nxtBuffer only while the logic neither reads nor
// shows it. The rotation chose it so, but the read index may have moved since,
// and before the first push after mapping nothing has looked at the logic yet.
void NdiReceiver::claim_write_buffer() {
    codec_info_str& regs = *codec_frame_info;
    if (m_nxtBuffer != reg_read(regs.currect_read_buff) &&
        m_nxtBuffer != reg_read(regs.lastwriteBuffer))
        return;
    m_nxtBuffer = next_free_buffer(regs, m_nxtBuffer, m_lstBuffer);
    reg_write(regs.codec_multi_frame_info[m_nxtBuffer].frame_time_code, kNextToWriteMarker);
}

void NdiReceiver::store_field(const NDIlib_video_frame_v2_t& frame,
                              const uint32_t (&slice_starts)[4], uint32_t end, uint32_t offset,
                              uint32_t (&slice_addresses)[4]) {
    const uint8_t n = m_nxtBuffer;
    neoncopy(codec_frame_buff[n] + offset, frame.p_data, static_cast<int>(end));
    codec_frame_info_str& record = codec_frame_info->codec_multi_frame_info[n];
    reg_write(record.frame_quantisation, frame.p_data[0]);
    const uint32_t physical = codec_frame_buffs_ba + codec_frame_buff_addr[n] + offset;
    for (int k = 0; k < kSlices; ++k)
        reg_write(slice_addresses[k], physical + slice_starts[k] + kSliceLengthBytes);
}

void NdiReceiver::announce_and_rotate(uint8_t buffer, bool complete) {
    codec_info_str& regs = *codec_frame_info;
    m_lstBuffer = reg_read(regs.lastwriteBuffer);
    if (complete) reg_write(regs.lastwriteBuffer, buffer);
    internal_timecode = static_cast<uint16_t>((internal_timecode + 1) % kTimecodeModulus);
    m_nxtBuffer_f1 = buffer;
    m_nxtBuffer = next_free_buffer(regs, buffer, m_lstBuffer);
    reg_write(regs.codec_multi_frame_info[m_nxtBuffer].frame_time_code, kNextToWriteMarker);
}

void NdiReceiver::update_bit_rate() {
    if (!sec_time.exchange(false)) return;
    bw_recv = static_cast<int32_t>(static_cast<float>(total_data_recv) * 8.0f / 1000000.0f);
    total_data_recv = 0;
    std::lock_guard<std::mutex> status(m_mtxStatus);
    Avbr.str("");
    Avbr.clear();
    Avbr << bw_recv << "Mbps";
}

bool NdiReceiver::update_frame_info_prog(NDIlib_video_frame_v2_t video_frame_in) {
    const slice_walk walk = walk_slices(video_frame_in, codec_frame_buff_size);
    if (!walk.valid) {
        std::printf("update_frame_info_prog INVALID size is %d , Pos %u\n",
                    video_frame_in.data_size_in_bytes, walk.end);
        return false;
    }
    if (!decoder_mapped()) return false;
    claim_write_buffer();
    const uint8_t n = m_nxtBuffer;
    codec_frame_info_str& record = codec_frame_info->codec_multi_frame_info[n];
    store_field(video_frame_in, walk.start, walk.end, 0, record.frame_sl_ba_f0);
    reg_write(record.frame_time_code, internal_timecode);
    announce_and_rotate(n, true);
    update_bit_rate();
    total_data_recv += video_frame_in.data_size_in_bytes;
    return true;
}

bool NdiReceiver::update_frame_info_f0(NDIlib_video_frame_v2_t video_frame_in) {
    const slice_walk walk = walk_slices(video_frame_in, frame_buff_inter_offset);
    if (!walk.valid) {
        std::printf("update_frame_info_f0 INVALID size is %d , Pos %u\n",
                    video_frame_in.data_size_in_bytes, walk.end);
        return false;
    }
    if (!decoder_mapped()) return false;
    claim_write_buffer();
    codec_frame_info_str& record = codec_frame_info->codec_multi_frame_info[m_nxtBuffer];
    store_field(video_frame_in, walk.start, walk.end, 0, record.frame_sl_ba_f0);
    field_recv_check = true;
    update_bit_rate();
    total_data_recv += video_frame_in.data_size_in_bytes;
    return true;
}

bool NdiReceiver::update_frame_info_f1(NDIlib_video_frame_v2_t video_frame_in) {
    const slice_walk walk =
        walk_slices(video_frame_in, codec_frame_buff_size - frame_buff_inter_offset);
    if (!walk.valid) {
        std::puts("update_frame_info_f1 INVALID");
        return false;
    }
    if (!decoder_mapped()) return false;
    // Field 1 goes beside its field 0; a lone field 1 starts a buffer of its own.
    if (!field_recv_check) claim_write_buffer();
    const uint8_t n = m_nxtBuffer;
    codec_frame_info_str& record = codec_frame_info->codec_multi_frame_info[n];
    store_field(video_frame_in, walk.start, walk.end, frame_buff_inter_offset,
                record.frame_sl_ba_f1);
    reg_write(record.frame_time_code, internal_timecode);
    announce_and_rotate(n, field_recv_check);
    field_recv_check = false;
    // Field 1 takes the tick too, so a source sending only field 1 still gets a
    // figure and the count restarts every second.
    update_bit_rate();
    total_data_recv += video_frame_in.data_size_in_bytes;
    return true;
}
