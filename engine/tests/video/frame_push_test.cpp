// Frame push into simulated decoder memory, with real SpeedHQ frames.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "mapped_engine.h"
#include "speedhq_frame.h"

namespace {

// Pushes SpeedHQ frames through the progressive, field 0 and field 1 calls and checks both the
// simulated memory and the engine's own counters. A progressive push fills the buffer named by
// m_nxtBuffer and that buffer's record, announces it in lastwriteBuffer and picks the next buffer.
// A field pair needs two pushes into one buffer, field 0 first, and is announced after the second.
// The tests play the logic by setting lastwriteBuffer and currect_read_buff, the registers that
// steer the rotation.
constexpr uint8_t kSentinel = 0xA5;
// Field 1 starts 2 MiB (0x200000) into the buffer that also holds field 0, so a longer field 0
// would run into it.
constexpr uint32_t kFieldOffset = 0x200000;

class FramePush : public MappedEngine {
  protected:
    // The logic shows and reads buffer 3, so the first push goes to buffer 0.
    void SetUp() override {
        MappedEngine::SetUp();
        hw->regs().lastwriteBuffer = 3;
        hw->regs().currect_read_buff = 3;
    }
    // Fills a buffer region with the sentinel so that untouched bytes show.
    void mark(int buffer, uint32_t offset, uint32_t size) {
        std::memset(hw->buffer(buffer) + offset, kSentinel, size);
    }
    // Needs mark() on the same range before the push; a single changed byte is enough to fail it.
    bool untouched(int buffer, uint32_t offset, uint32_t size) {
        const uint8_t* p = hw->buffer(buffer) + offset;
        return std::all_of(p, p + size, [](uint8_t b) { return b == kSentinel; });
    }
    // Compares up to f.end, the end of the fourth slice, because a push copies no further even
    // when the frame carries more bytes.
    bool holds(int buffer, uint32_t offset, const SpeedHqFrame& f) {
        return std::memcmp(hw->buffer(buffer) + offset, f.bytes.data(), f.end) == 0;
    }
    // The slice registers hold physical addresses that point past the three length bytes opening
    // each slice. A slice at offset 0x100 of a buffer at 0x3E000000 must be recorded as
    // 0x3E000103. For field 1 the caller adds kFieldOffset to the physical base first.
    void expect_slices(const volatile uint32_t (&slices)[4], uint32_t physical,
                       const SpeedHqFrame& f) {
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(slices[k], physical + f.slice_start[k] + 3) << "slice " << k;
    }
};

TEST_F(FramePush, ProgressiveFrameGoesWholeIntoTheNextBufferAndIsAnnounced) {
    const struct {
        const char* name;
        int xres, yres;
        NDIlib_FourCC_video_type_e fourcc;
    } frames[] = {
        {"shq0_1280x720", 1280, 720, NDIlib_FourCC_type_SHQ0_highest_bandwidth},
        {"shq2_1280x720", 1280, 720, NDIlib_FourCC_type_SHQ2_highest_bandwidth},
        {"shq0_1920x1080", 1920, 1080, NDIlib_FourCC_type_SHQ0_lowest_bandwidth},
        {"shq2_1920x1080", 1920, 1080, NDIlib_FourCC_type_SHQ2_highest_bandwidth},
    };
    // The engine is not reset between cases, so each one pushes into the buffer the previous push
    // chose, and the four together exercise the rotation too.
    for (const auto& c : frames) {
        SCOPED_TRACE(c.name);
        SpeedHqFrame f = SpeedHqFrame::load(c.name);
        // Without bytes behind the fourth slice, the later check that nothing after it is copied
        // would prove nothing.
        ASSERT_GT(f.bytes.size(), f.end) << "ffmpeg frames carry bytes after the fourth slice";
        // These values are saved first because a successful push moves all three on.
        const int n = engine->m_nxtBuffer;
        const uint16_t timecode = engine->internal_timecode;
        const int64_t counted = engine->total_data_recv;
        mark(n, 0, f.end + 64);

        ASSERT_TRUE(engine->update_frame_info_prog(f.description(c.xres, c.yres, c.fourcc)));

        EXPECT_TRUE(holds(n, 0, f));
        EXPECT_TRUE(untouched(n, f.end, 64)) << "nothing after E is copied";
        volatile codec_frame_info_str& r = hw->regs().codec_multi_frame_info[n];
        EXPECT_EQ(r.frame_quantisation, f.bytes[0]);
        expect_slices(r.frame_sl_ba_f0, hw->physical(n), f);
        // The record gets the time code as it stood before the push; the engine then advances its
        // own for the next frame.
        EXPECT_EQ(r.frame_time_code, timecode);
        EXPECT_EQ(hw->regs().lastwriteBuffer, n);
        EXPECT_EQ(engine->internal_timecode, timecode + 1);
        EXPECT_NE(engine->m_nxtBuffer, n);
        // Counted time codes run from 0 to 254, so 257 in the record of the buffer to be filled
        // next cannot be mistaken for the code of a pushed frame.
        EXPECT_EQ(hw->regs().codec_multi_frame_info[engine->m_nxtBuffer].frame_time_code, 257);
        // The whole data size is counted, including the bytes behind the fourth slice that were
        // not copied.
        EXPECT_EQ(engine->total_data_recv, counted + static_cast<int64_t>(f.bytes.size()));
    }
}

// The push goes to buffer 2 while 1 was the newest, so afterwards 2 and 1 are the two newest and
// only 0 and 3 are left. If the logic reads 3, the next buffer is 0; if it reads 0, the next is 3.
TEST_F(FramePush, RotationSkipsTheBufferBeingReadAndTheTwoNewest) {
    const struct {
        uint8_t reading;
        uint8_t next;
    } cases[] = {{3, 0}, {0, 3}};
    SpeedHqFrame f = SpeedHqFrame::load("shq2_1920x1080");
    for (const auto& c : cases) {
        // Registers and engine fields are set again for each case, since the push of the case
        // before has moved them.
        hw->regs().lastwriteBuffer = 1;
        hw->regs().currect_read_buff = c.reading;
        engine->m_nxtBuffer = 2;
        engine->m_lstBuffer = 0;
        ASSERT_TRUE(engine->update_frame_info_prog(
            f.description(1920, 1080, NDIlib_FourCC_type_SHQ2_highest_bandwidth)));
        // m_lstBuffer takes what lastwriteBuffer named before this push, which is 1, and the 0 set
        // above is forgotten.
        EXPECT_EQ(engine->m_lstBuffer, 1);
        EXPECT_EQ(hw->regs().lastwriteBuffer, 2);
        EXPECT_EQ(engine->m_nxtBuffer, c.next) << "reading " << int(c.reading);
        EXPECT_EQ(hw->regs().codec_multi_frame_info[c.next].frame_time_code, 257);
    }
}

// The choice of buffer 0 dates from the mapping, before the logic's position was known, so the
// push has to check it again. Here 0 is being read and 1 is the newest, which leaves 2 and 3, and
// the frame is expected in 2.
TEST_F(FramePush, FirstPushAfterMappingLeavesTheBufferBeingReadAlone) {
    SpeedHqFrame f = SpeedHqFrame::load("shq2_1920x1080");
    ASSERT_EQ(engine->m_nxtBuffer, 0);
    hw->regs().currect_read_buff = 0;
    hw->regs().lastwriteBuffer = 1;
    mark(0, 0, f.end);
    ASSERT_TRUE(engine->update_frame_info_prog(
        f.description(1920, 1080, NDIlib_FourCC_type_SHQ2_highest_bandwidth)));
    EXPECT_TRUE(untouched(0, 0, f.end));
    EXPECT_EQ(hw->regs().lastwriteBuffer, 2);
    EXPECT_TRUE(holds(2, 0, f));
}

// Starting at 253, the three pushes must record 253, 254 and 0, since the step from 254 wraps
// instead of reaching 255. The engine is then left at 1. The limit keeps counted codes clear of
// the 257 used for a buffer waiting to be filled.
TEST_F(FramePush, TimeCodeCountsModulo255) {
    SpeedHqFrame f = SpeedHqFrame::load("shq0_1280x720");
    engine->internal_timecode = 253;
    for (uint16_t expected : {253, 254, 0}) {
        const int n = engine->m_nxtBuffer;
        ASSERT_TRUE(engine->update_frame_info_prog(
            f.description(1280, 720, NDIlib_FourCC_type_SHQ0_highest_bandwidth)));
        EXPECT_EQ(hw->regs().codec_multi_frame_info[n].frame_time_code, expected);
    }
    EXPECT_EQ(engine->internal_timecode, 1);
}

TEST_F(FramePush, FrameEndingExactlyAtItsDataIsPushed) {
    SpeedHqFrame f = SpeedHqFrame::load("shq2_1280x720");
    // Cut right behind the fourth slice, this is the smallest size that still holds all slices.
    // The next test takes one byte more away and expects the frame to be dropped.
    f.bytes.resize(f.end);
    EXPECT_TRUE(engine->update_frame_info_prog(
        f.description(1280, 720, NDIlib_FourCC_type_SHQ2_highest_bandwidth)));
}

// Sizes come from the network: a frame that does not hold its slices, or that
// would not fit its room in the buffer, is dropped without touching anything.
TEST_F(FramePush, InconsistentOrOversizedFramesAreDroppedUntouched) {
    enum class push { prog, f0, f1 };
    // Each case spoils a loaded frame, or leaves it alone where the frame is too big as it is. A
    // slice length is three bytes, lowest first, and counts those three bytes. Setting the third
    // to 0x7F therefore claims at least 0x7F0000 (8323072) bytes, a length of zero is below the
    // minimum of 3, and cutting at slice_start[3] + 2 leaves only two of the last slice's length
    // bytes.
    const struct {
        const char* what;
        const char* frame;
        push kind;
        void (*spoil)(SpeedHqFrame&);
    } cases[] = {
        {"one byte short", "shq2_1920x1080", push::prog,
         [](SpeedHqFrame& f) { f.bytes.resize(f.end - 1); }},
        {"slice length past the data", "shq2_1920x1080", push::prog,
         [](SpeedHqFrame& f) { f.bytes[f.slice_start[2] + 2] = 0x7F; }},
        {"slice shorter than its length bytes", "shq2_1920x1080", push::prog,
         [](SpeedHqFrame& f) { std::memset(&f.bytes[f.slice_start[1]], 0, 3); }},
        {"length bytes cut off", "shq2_1920x1080", push::prog,
         [](SpeedHqFrame& f) { f.bytes.resize(f.slice_start[3] + 2); }},
        {"no data", "shq2_1920x1080", push::prog, [](SpeedHqFrame& f) { f.bytes.clear(); }},
        {"frame over 4 MiB", "shq2_3840x2160_noisy", push::prog, [](SpeedHqFrame&) {}},
        {"field 0 over 2 MiB", "bench_2900k", push::f0, [](SpeedHqFrame&) {}},
        {"field 1 over 2 MiB", "bench_2900k", push::f1, [](SpeedHqFrame&) {}},
        {"field 1 one byte short", "shq2_1920x540", push::f1,
         [](SpeedHqFrame& f) { f.bytes.resize(f.end - 1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SpeedHqFrame f = SpeedHqFrame::load(c.frame);
        c.spoil(f);
        // All four buffers are marked, not just the next one, because a dropped frame must not
        // land in any of them.
        for (int k = 0; k < 4; ++k) mark(k, 0, SimulatedDecoder::kBufferSize);
        hw->regs().lastwriteBuffer = 3;
        const volatile codec_frame_info_str& r = hw->regs().codec_multi_frame_info[0];
        const uint32_t slice0 = r.frame_sl_ba_f0[0];
        const uint8_t next = engine->m_nxtBuffer;
        const uint16_t timecode = engine->internal_timecode;
        const int64_t counted = engine->total_data_recv;
        // The same description serves the field cases too: the method called decides where the
        // data would go, not the frame format given here.
        NDIlib_video_frame_v2_t d =
            f.description(1920, 1080, NDIlib_FourCC_type_SHQ2_highest_bandwidth);
        // data() of an empty vector need not be null, so null is set explicitly. The push has to
        // reject this before it reads the first byte.
        if (f.bytes.empty()) d.p_data = nullptr;

        const bool pushed = c.kind == push::prog ? engine->update_frame_info_prog(d)
                            : c.kind == push::f0 ? engine->update_frame_info_f0(d)
                                                 : engine->update_frame_info_f1(d);
        EXPECT_FALSE(pushed);
        for (int k = 0; k < 4; ++k)
            EXPECT_TRUE(untouched(k, 0, SimulatedDecoder::kBufferSize)) << "buffer " << k;
        EXPECT_EQ(hw->regs().lastwriteBuffer, 3);
        EXPECT_EQ(r.frame_sl_ba_f0[0], slice0);
        EXPECT_EQ(engine->m_nxtBuffer, next);
        EXPECT_EQ(engine->internal_timecode, timecode);
        EXPECT_EQ(engine->total_data_recv, counted);
        // A dropped field 0 must leave this flag clear, just as a completed pair does, so that no
        // half-received pair is pending.
        EXPECT_FALSE(engine->field_recv_check);
    }
}

// Field 0 leaves both lastwriteBuffer and m_nxtBuffer alone, which is how field 1 finds the same
// buffer. The two fields come from different frames, so a field written to the wrong half shows up
// in the comparison.
TEST_F(FramePush, FieldsShareOneBufferAnnouncedAfterFieldOne) {
    SpeedHqFrame f0 = SpeedHqFrame::load("shq2_1920x540");
    SpeedHqFrame f1 = SpeedHqFrame::load("shq0_1920x540");
    hw->regs().lastwriteBuffer = 3;
    const int n = engine->m_nxtBuffer;
    mark(n, 0, SimulatedDecoder::kBufferSize);

    ASSERT_TRUE(engine->update_frame_info_f0(f0.description(
        1920, 540, NDIlib_FourCC_type_SHQ2_highest_bandwidth, NDIlib_frame_format_type_field_0)));
    EXPECT_EQ(hw->regs().lastwriteBuffer, 3) << "field 0 alone is not announced";
    EXPECT_EQ(engine->m_nxtBuffer, n);
    ASSERT_TRUE(engine->update_frame_info_f1(f1.description(
        1920, 540, NDIlib_FourCC_type_SHQ0_highest_bandwidth, NDIlib_frame_format_type_field_1)));

    EXPECT_TRUE(holds(n, 0, f0));
    EXPECT_TRUE(untouched(n, f0.end, 64));
    // Field 1 is compared from its own 2 MiB offset, and its slice addresses below include that
    // offset as well.
    EXPECT_TRUE(holds(n, kFieldOffset, f1));
    EXPECT_TRUE(untouched(n, kFieldOffset + f1.end, 64));
    volatile codec_frame_info_str& r = hw->regs().codec_multi_frame_info[n];
    expect_slices(r.frame_sl_ba_f0, hw->physical(n), f0);
    expect_slices(r.frame_sl_ba_f1, hw->physical(n) + kFieldOffset, f1);
    // The record has one quantisation value for both fields, so field 1 overwrites the one that
    // field 0 stored.
    EXPECT_EQ(r.frame_quantisation, f1.bytes[0]) << "the field pushed last";
    EXPECT_EQ(hw->regs().lastwriteBuffer, n);
    // The announcement saved the former newest buffer, 3, here. The push of field 0 had not
    // changed it.
    EXPECT_EQ(engine->m_lstBuffer, 3);
    EXPECT_FALSE(engine->field_recv_check);
}

// Field 1 still goes to the second half of the buffer, but the first half holds no matching field
// 0, so showing it would mix pictures. The engine moves on to another buffer, and the next pair
// starts afresh there.
TEST_F(FramePush, LoneFieldOneIsWrittenButNotAnnounced) {
    SpeedHqFrame f1 = SpeedHqFrame::load("shq2_1920x540");
    hw->regs().lastwriteBuffer = 3;
    const int n = engine->m_nxtBuffer;
    ASSERT_TRUE(engine->update_frame_info_f1(f1.description(
        1920, 540, NDIlib_FourCC_type_SHQ2_highest_bandwidth, NDIlib_frame_format_type_field_1)));
    EXPECT_TRUE(holds(n, kFieldOffset, f1));
    EXPECT_EQ(hw->regs().lastwriteBuffer, 3);
    EXPECT_NE(engine->m_nxtBuffer, n) << "the buffer is given up";
    EXPECT_EQ(hw->regs().codec_multi_frame_info[engine->m_nxtBuffer].frame_time_code, 257);
}

TEST_F(FramePush, BitRateIsTakenOncePerSecondByEveryKindOfPush) {
    SpeedHqFrame prog = SpeedHqFrame::load("shq2_1920x1080");
    SpeedHqFrame field = SpeedHqFrame::load("shq2_1920x540");
    const int64_t prog_size = static_cast<int64_t>(prog.bytes.size());
    const int64_t field_size = static_cast<int64_t>(field.bytes.size());
    // The status mutex guards Avbr, so the text is copied out while the lock is held.
    auto avbr = [&] {
        std::lock_guard<std::mutex> lock(engine->m_mtxStatus);
        return engine->Avbr.str();
    };

    engine->total_data_recv = 2500000;
    ASSERT_TRUE(engine->update_frame_info_prog(
        prog.description(1920, 1080, NDIlib_FourCC_type_SHQ2_highest_bandwidth)));
    EXPECT_EQ(avbr(), "") << "no tick, no figure";
    EXPECT_EQ(engine->total_data_recv, 2500000 + prog_size);

    // The count is set again because the push before added its own size to it.
    engine->total_data_recv = 2500000;
    // sec_time is the one-second tick, set by hand here so that the test needs no clock. The push
    // that finds it set turns the bytes counted so far into a figure, clears it and starts the new
    // count with its own size.
    engine->sec_time = true;
    ASSERT_TRUE(engine->update_frame_info_prog(
        prog.description(1920, 1080, NDIlib_FourCC_type_SHQ2_highest_bandwidth)));
    // 2500000 bytes are 20000000 bits, hence 20 Mbit/s. The frame being pushed is not part of this
    // figure.
    EXPECT_EQ(avbr(), "20Mbps");
    EXPECT_EQ(engine->bw_recv, 20);
    EXPECT_FALSE(engine->sec_time);
    EXPECT_EQ(engine->total_data_recv, prog_size) << "counting restarts with this frame";

    engine->total_data_recv = 12500000;
    engine->sec_time = true;
    ASSERT_TRUE(engine->update_frame_info_f0(field.description(
        1920, 540, NDIlib_FourCC_type_SHQ2_highest_bandwidth, NDIlib_frame_format_type_field_0)));
    // 12500000 bytes times 8 are 100 million bits. Field 0 takes the figure itself and does not
    // wait for field 1.
    EXPECT_EQ(avbr(), "100Mbps");
    EXPECT_EQ(engine->total_data_recv, field_size);

    // A source sending only field 1 would otherwise count without end.
    engine->total_data_recv = 5000000;
    engine->sec_time = true;
    ASSERT_TRUE(engine->update_frame_info_f1(field.description(
        1920, 540, NDIlib_FourCC_type_SHQ2_highest_bandwidth, NDIlib_frame_format_type_field_1)));
    EXPECT_EQ(avbr(), "40Mbps");
    EXPECT_FALSE(engine->sec_time);
    EXPECT_EQ(engine->total_data_recv, field_size);
}

// The count starts at the largest 32-bit value, 2147483647, so adding any frame needs a 64-bit
// counter. The expected sum is widened before the addition for the same reason.
TEST_F(FramePush, BitRateCountHoldsMoreThanTwoGigabytesInOneSecond) {
    SpeedHqFrame prog = SpeedHqFrame::load("shq2_1920x1080");
    engine->total_data_recv = INT32_MAX;
    ASSERT_TRUE(engine->update_frame_info_prog(
        prog.description(1920, 1080, NDIlib_FourCC_type_SHQ2_highest_bandwidth)));
    EXPECT_EQ(engine->total_data_recv,
              int64_t{INT32_MAX} + static_cast<int64_t>(prog.bytes.size()));
}

// A source may declare far more bytes than its slices hold; the whole declared
// size counts. Two frames of 1.5 GB in one second are 24000 Mbit/s.
TEST_F(FramePush, BitRateOfMoreThanTwoGigabytesInOneSecond) {
    SpeedHqFrame prog = SpeedHqFrame::load("shq2_1920x1080");
    NDIlib_video_frame_v2_t declared =
        prog.description(1920, 1080, NDIlib_FourCC_type_SHQ2_highest_bandwidth);
    // Only the declared size grows; the slices still lie within the real bytes. The push is
    // accepted and copies no more than the fourth slice's end, so it does not read past the data.
    declared.data_size_in_bytes = 1500000000;
    engine->total_data_recv = 0;
    ASSERT_TRUE(engine->update_frame_info_prog(declared));
    ASSERT_TRUE(engine->update_frame_info_prog(declared));
    engine->sec_time = true;
    // This push only triggers the figure: the two before it make 3000000000 bytes, or 24000000000
    // bits. Both numbers exceed a signed 32-bit integer, so the calculation has to be done in a
    // wider type. Its own 1.5 GB belong to the next second.
    ASSERT_TRUE(engine->update_frame_info_prog(declared));
    EXPECT_EQ(engine->bw_recv, 24000);
    std::lock_guard<std::mutex> lock(engine->m_mtxStatus);
    EXPECT_EQ(engine->Avbr.str(), "24000Mbps");
}

// The logic keeps reading the buffer it started on while the engine announces
// three newer ones (a slow decode), then moves to the newest. No push may
// change a buffer while it is read: once the two newest have moved on, only
// the read index keeps the engine's rotation off it.
TEST_F(FramePush, BuffersTheLogicReadsAreNeverWritten) {
    SpeedHqFrame frames[] = {SpeedHqFrame::load("shq0_1920x1080"),
                             SpeedHqFrame::load("shq2_1920x1080")};
    std::atomic<bool> done{false};
    std::atomic<int> pushes{0};
    std::atomic<int> reads{0};
    std::atomic<int> torn{0};
    std::thread logic([&] {
        std::vector<uint8_t> snapshot(0x40000);
        while (!done) {
            // The logic takes the newest buffer: it claims it, then checks it
            // was still the newest when the claim landed, as a push between
            // the two could have moved past it.
            uint8_t k = 0;
            do {
                k = hw->regs().lastwriteBuffer % 4;
                hw->regs().currect_read_buff = k;
            } while (hw->regs().lastwriteBuffer % 4 != k);
            // Waiting for three more pushes reaches the dangerous moment. If k is 0 and the next
            // two pushes fill 1 and 2, the third could take 0 or 3, and only currect_read_buff
            // rules out 0.
            const int claimed_at = pushes;
            // The record's time code changes with every write, even of the
            // same frame's bytes.
            const uint32_t time_code = hw->regs().codec_multi_frame_info[k].frame_time_code;
            // The first 256 KiB (0x40000 bytes) serve as the snapshot that is compared with the
            // buffer after the wait.
            std::memcpy(snapshot.data(), hw->buffer(k), snapshot.size());
            while (!done && pushes < claimed_at + 3) std::this_thread::yield();
            // Either sign is enough: changed bytes, or a new time code when the same frame was
            // written over itself.
            if (std::memcmp(snapshot.data(), hw->buffer(k), snapshot.size()) != 0 ||
                hw->regs().codec_multi_frame_info[k].frame_time_code != time_code)
                ++torn;
            ++reads;
        }
    });
    // Pushes go on until the logic has read often enough, however fast they are.
    for (int i = 0; i < 400 || (reads < 50 && i < 1000000); ++i) {
        // Alternating two frames makes an overwrite likely to change the bytes as well as the time
        // code.
        SpeedHqFrame& f = frames[i % 2];
        // The push mutex is held for one push at a time. The logic thread does not take it, so it
        // reads while pushes are running, as the hardware would.
        std::lock_guard<std::mutex> push(engine->m_mtxFramePush);
        ASSERT_TRUE(engine->update_frame_info_prog(
            f.description(1920, 1080, NDIlib_FourCC_type_SHQ2_highest_bandwidth)));
        ++pushes;
    }
    // This must come before the join, since both loops of the logic thread end on it.
    done = true;
    logic.join();
    // Zero torn reads mean something only if enough reads took place.
    EXPECT_GE(reads, 50);
    EXPECT_EQ(torn, 0);
}

TEST_F(FramePush, FrameMetaFollowsTheSampling) {
    const struct {
        NDIlib_FourCC_video_type_e fourcc;
        int xres, yres;
        // Widths count 16-pixel blocks: 1920 gives 120, times 6 for SHQ0 (720), 8 for SHQ2 (960)
        // and 12 for SHQ7 with alpha (1440), whose image count stays at 8 per block. Lines are
        // yres / 16 rounded down, so 1080 gives 67 and 540 gives 33. The last row shows two
        // details: 4100 * 8 / 16 is 2050, where dividing first would give 2048, and 4112 / 16 is
        // 257, of which the low 8 bits leave 1.
        int alpha, sub420, header, image, lines;
    } cases[] = {
        {NDIlib_FourCC_type_SHQ0_highest_bandwidth, 1920, 1080, 0, 1, 720, 720, 67},
        {NDIlib_FourCC_type_SHQ0_lowest_bandwidth, 1920, 1080, 0, 1, 720, 720, 67},
        {NDIlib_FourCC_type_SHQ2_highest_bandwidth, 1920, 1080, 0, 0, 960, 960, 67},
        {NDIlib_FourCC_type_SHQ2_lowest_bandwidth, 1280, 720, 0, 0, 640, 640, 45},
        {NDIlib_FourCC_type_SHQ7_highest_bandwidth, 1920, 1080, 1, 0, 1440, 960, 67},
        {NDIlib_FourCC_type_SHQ7_lowest_bandwidth, 3840, 2160, 1, 0, 2880, 1920, 135},
        {NDIlib_FourCC_type_SHQ0_highest_bandwidth, 1920, 540, 0, 1, 720, 720, 33},
        {NDIlib_FourCC_type_SHQ2_highest_bandwidth, 4100, 4112, 0, 0, 2050, 2050, 1},
    };
    for (const auto& c : cases) {
        NDIlib_video_frame_v2_t d{};
        d.xres = c.xres;
        d.yres = c.yres;
        d.FourCC = c.fourcc;
        engine->update_frame_meta(d);
        volatile codec_info_str& r = hw->regs();
        EXPECT_EQ(r.alpha_ch, c.alpha) << c.xres << "x" << c.yres;
        // Despite its name, sample_rate_422 is expected to be 1 for 4:2:0 frames (SHQ0) and 0 for
        // the others.
        EXPECT_EQ(r.sample_rate_422, c.sub420);
        EXPECT_EQ(r.ndi_header_count, c.header);
        EXPECT_EQ(r.ndi_image_block_count, c.image);
        EXPECT_EQ(r.ndi_line_count, c.lines);
        EXPECT_EQ(r.read_line_limit, c.yres);
        EXPECT_EQ(r.read_pix_limit, c.xres);
    }

    // Another FourCC changes the size fields only.
    NDIlib_video_frame_v2_t uyvy{};
    uyvy.xres = 1280;
    uyvy.yres = 720;
    uyvy.FourCC = NDIlib_FourCC_type_UYVY;
    engine->update_frame_meta(uyvy);
    EXPECT_EQ(hw->regs().ndi_line_count, 45);
    // 2050 is left over from the last row of the table: an unrelated FourCC must not touch the
    // sampling fields.
    EXPECT_EQ(hw->regs().ndi_header_count, 2050);
    EXPECT_EQ(hw->regs().read_pix_limit, 1280);
    EXPECT_EQ(hw->regs().read_line_limit, 720);
}

}  // namespace
