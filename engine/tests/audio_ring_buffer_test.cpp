#include <gtest/gtest.h>

#include <string>

#include "NdiReceiver.h"

namespace {

using Ring = NdiReceiver::ring_buffer;

class RingBuffer : public ::testing::Test {
  protected:
    // Puts the next `size` letters of the alphabet, so what comes out shows
    // what was kept and in which order.
    uint32_t put(uint32_t size) {
        const std::string data = letters_.substr(next_letter_, size);
        const uint32_t moved = NdiReceiver::ring_buffer_put(
            ring_.get(), reinterpret_cast<const uint8_t*>(data.data()), size);
        next_letter_ += moved;
        return moved;
    }
    std::string get(uint32_t size) {
        std::string out(size, '\0');
        out.resize(NdiReceiver::ring_buffer_get(ring_.get(), reinterpret_cast<uint8_t*>(out.data()),
                                                size));
        return out;
    }

    uint8_t storage_[8] = {};
    std::mutex lock_;
    std::unique_ptr<Ring> ring_ = NdiReceiver::ring_buffer_init(storage_, 8, &lock_);
    const std::string letters_ = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    size_t next_letter_ = 0;
};

TEST_F(RingBuffer, WrapsNeverOverwritesAndRestartsWhenEmptied) {
    ASSERT_NE(ring_, nullptr);
    const struct {
        char op;  // 'p' put, 'g' get
        uint32_t requested;
        uint32_t moved;
        const char* taken;  // for gets
        uint32_t in, out;
    } steps[] = {
        {'p', 5, 5, "", 5, 0},
        {'g', 3, 3, "ABC", 5, 3},
        {'p', 7, 6, "", 11, 3},      // 6 bytes free: the seventh is dropped, the put wraps
        {'p', 1, 0, "", 11, 3},      // full: nothing is overwritten
        {'g', 4, 4, "DEFG", 11, 7},  // the take wraps
        {'g', 9, 4, "HIJK", 0, 0},   // taking all empties the ring: both counters to 0
        {'g', 1, 0, "", 0, 0},
        {'p', 3, 3, "", 3, 0},  // starts again at the beginning of the storage
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(std::string(1, s.op) + std::to_string(s.requested));
        if (s.op == 'p') {
            EXPECT_EQ(put(s.requested), s.moved);
        } else {
            const std::string taken = get(s.requested);
            EXPECT_EQ(taken.size(), s.moved);
            EXPECT_EQ(taken, s.taken);
        }
        EXPECT_EQ(ring_->in, s.in);
        EXPECT_EQ(ring_->out, s.out);
        EXPECT_EQ(NdiReceiver::ring_buffer_len(ring_.get()), s.in - s.out);
    }
    EXPECT_EQ(std::string(reinterpret_cast<char*>(storage_), 3), "LMN");
}

TEST_F(RingBuffer, CountersWrapAtTwoToTheThirtyTwo) {
    ring_->in = ring_->out = 0xFFFFFFFEu;
    EXPECT_EQ(put(5), 5u);
    EXPECT_EQ(ring_->in, 3u);
    EXPECT_EQ(NdiReceiver::ring_buffer_len(ring_.get()), 5u);
    EXPECT_EQ(get(2), "AB");
    EXPECT_EQ(NdiReceiver::ring_buffer_len(ring_.get()), 3u);
    EXPECT_EQ(get(3), "CDE");
    EXPECT_EQ(NdiReceiver::ring_buffer_len(ring_.get()), 0u);
}

TEST(RingBufferInit, RefusesASizeThatIsNotAPowerOfTwo) {
    uint8_t storage[12];
    std::mutex lock;
    EXPECT_EQ(NdiReceiver::ring_buffer_init(storage, 12, &lock), nullptr);
    EXPECT_EQ(NdiReceiver::ring_buffer_init(storage, 0, &lock), nullptr);
    const auto ring = NdiReceiver::ring_buffer_init(storage, 8, &lock);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->size, 8u);
    EXPECT_EQ(ring->in, 0u);
    EXPECT_EQ(ring->out, 0u);
}

}  // namespace
