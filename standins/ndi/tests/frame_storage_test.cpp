// Frame storage goes round: what a caller frees carries later frames. Frames
// still held must keep their bytes, and a text in storage that held a longer
// one must still end where it ends.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "loopback/sender.h"
#include "test_support.h"
#include "testing/temp_root.h"

namespace ndi_tests {
namespace {

using namespace ndi_loopback;
using testing_support::TempRoot;

// Used by the sender and the receiver alike. The sender lives in the test process here, not in a
// child, so the tests choose the exact bytes of the frames they send, and compare them with what
// the receiver lends out.
constexpr const char* kName = "HOST (Storage)";

// Header size and payload both come from bytes.size(), so they cannot disagree. The bytes are
// copied, so the caller's vector may go away while the frame is still in use.
std::shared_ptr<const Frame> frame_of(FrameKind kind, const std::vector<std::byte>& bytes) {
    auto frame = std::make_shared<Frame>();
    frame->header.magic = kFrameMagic;
    frame->header.kind = kind;
    frame->header.payload_size = static_cast<uint32_t>(bytes.size());
    frame->header.xres = 640;
    frame->header.yres = 360;
    frame->header.frame_format_type = NDIlib_frame_format_type_progressive;
    frame->payload = Payload::of_size(bytes.size());
    std::memcpy(frame->payload.bytes.get(), bytes.data(), bytes.size());
    return frame;
}

// Each byte is i * 31 + seed, cut to eight bits: with seed 0 the bytes run 0, 31, 62, and byte 9
// is 279 - 256 = 23. As 31 is odd, the run repeats only after 256 bytes, so bytes shifted by a few
// places show up in a comparison.
std::vector<std::byte> pattern(size_t size, int seed) {
    std::vector<std::byte> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = std::byte(static_cast<unsigned>(i * 31 + seed));
    return bytes;
}

class FrameStorage : public testing::Test {
  protected:
    void SetUp() override {
        SourceSpec spec;
        spec.name = kName;
        sender = std::make_unique<LoopbackSender>(Registry::current(), spec);
        std::string error;
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on an
        // announced sender and a connected receiver.
        ASSERT_TRUE(sender->announce(error)) << error;
        rx = make_receiver(kName, nullptr);
        // The sender counts a connection a moment before it serves it: send
        // numbered texts until one arrives, then take the rest of them.
        int sent = 0;
        std::optional<std::string> got;
        const auto give_up = std::chrono::steady_clock::now() + kConnectWait;
        // Texts sent too early may be lost. If "ready 3" is the first to arrive after five were
        // sent, the loop below takes 4 and 5 as well, so that no leftover text is taken for a
        // test's own frame.
        while (!got && std::chrono::steady_clock::now() < give_up) {
            send_text("ready " + std::to_string(++sent));
            got = capture_metadata(rx, 100ms);
        }
        while (got && *got != "ready " + std::to_string(sent)) got = capture_metadata(rx, 10s);
        // Also fails when one text arrived but the last one did not, since got is then empty
        // again.
        ASSERT_TRUE(got) << "the receiver never got a frame";
    }

    // Sends the characters without a closing zero, so the end of the text has to be set on the
    // receiving side.
    void send_text(const std::string& text) {
        const auto* first = reinterpret_cast<const std::byte*>(text.data());
        sender->send(frame_of(FrameKind::metadata, {first, first + text.size()}));
    }

    // A video frame, still lent: the caller frees it.
    NDIlib_video_frame_v2_t held_video() {
        NDIlib_video_frame_v2_t video{};
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        // After a failed capture the caller gets the frame as initialised, and its size check
        // stops the test.
        EXPECT_EQ(NDIlib_recv_capture_v2(rx.get(), &video, nullptr, nullptr, 10'000),
                  NDIlib_frame_type_video);
        return video;
    }

    // Members are destroyed in reverse order, so the receiver goes first, then the sender, and the
    // root they work in last. Keep root at the top.
    TempRoot root;
    std::unique_ptr<LoopbackSender> sender;
    Receiver rx;
};

TEST_F(FrameStorage, HeldFramesKeepTheirBytesWhileLaterOnesArrive) {
    // Several rounds, so that later frames go into storage freed earlier.
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        // The sizes cross over the rounds: first shrinks from 9000 to 6000 while second grows from
        // 7000 to 10000. Later frames are thus smaller than, equal to and larger than the held
        // one.
        const auto first = pattern(9000 - 1000 * round, round);
        const auto second = pattern(7000 + 1000 * round, round + 100);
        sender->send(frame_of(FrameKind::video, first));
        NDIlib_video_frame_v2_t held = held_video();
        sender->send(frame_of(FrameKind::video, second));
        sender->send(frame_of(FrameKind::video, second));
        // Each later frame is freed before the next is taken, so its storage may be used again at
        // once, while that of held must not be.
        for (int i = 0; i < 2; ++i) {
            NDIlib_video_frame_v2_t later = held_video();
            ASSERT_EQ(later.data_size_in_bytes, static_cast<int>(second.size()));
            EXPECT_EQ(std::memcmp(later.p_data, second.data(), second.size()), 0);
            NDIlib_recv_free_video_v2(rx.get(), &later);
        }
        ASSERT_EQ(held.data_size_in_bytes, static_cast<int>(first.size()));
        // Compared only after both later frames have come in, when storage wrongly shared with
        // them would already be overwritten.
        EXPECT_EQ(std::memcmp(held.p_data, first.data(), first.size()), 0);
        NDIlib_recv_free_video_v2(rx.get(), &held);
    }
}

TEST_F(FrameStorage, AShortTextAfterALongOneEndsWhereItEnds) {
    const std::string long_text(3000, 'x');
    const std::string short_text = R"(<ndi_tally on_program="true" on_preview="false"/>)";
    // Long and short take turns twice, so a short text follows a long one both early on and after
    // storage has gone round.
    for (const std::string* text : {&long_text, &short_text, &long_text, &short_text}) {
        send_text(*text);
        NDIlib_metadata_frame_t metadata{};
        ASSERT_EQ(NDIlib_recv_capture_v2(rx.get(), nullptr, nullptr, &metadata, 10'000),
                  NDIlib_frame_type_metadata);
        // The length counts the closing zero: 3000 characters give 3001.
        EXPECT_EQ(metadata.length, static_cast<int>(text->size()) + 1);
        // Building the string from the pointer reads up to the first zero, so leftovers of the
        // long text would make it too long.
        EXPECT_EQ(std::string(metadata.p_data), *text);
        NDIlib_recv_free_metadata(rx.get(), &metadata);
    }
}

}  // namespace
}  // namespace ndi_tests
