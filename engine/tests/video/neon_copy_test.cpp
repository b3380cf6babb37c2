// The frame push's copy into the uncached frame buffers: on the board it is
// built with NEON, 16 bytes at a time with a byte tail.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "NdiReceiver.h"

// The board's build, and the armhf build whose tests run under emulation, must
// compile the NEON path, or this test would only test memcpy.
#if defined(__arm__) && !defined(__ARM_NEON)
#error "32-bit ARM builds need NEON (-mfpu=neon)"
#endif

namespace {

constexpr int kMaxLength = 64;
constexpr int kMaxOffset = 16;
constexpr uint8_t kGuardByte = 0xA5;

TEST(NeonCopy, MatchesMemcpyForEveryLengthAndAlignment) {
    NdiReceiver engine;
    // Room for the longest copy at the largest offset, with a margin behind it
    // that must stay untouched.
    alignas(16) std::array<uint8_t, kMaxOffset + kMaxLength + 16> source{};
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 7 + 1);
    alignas(16) std::array<uint8_t, source.size()> copied{};
    alignas(16) std::array<uint8_t, source.size()> expected{};
    for (int from = 0; from < kMaxOffset; ++from)
        for (int to = 0; to < kMaxOffset; ++to)
            for (int n = 0; n <= kMaxLength; ++n) {
                copied.fill(kGuardByte);
                expected.fill(kGuardByte);
                engine.neoncopy(copied.data() + to, source.data() + from, n);
                std::memcpy(expected.data() + to, source.data() + from, static_cast<size_t>(n));
                ASSERT_EQ(copied, expected) << "length " << n << ", source offset " << from
                                            << ", destination offset " << to;
            }
}

TEST(NeonCopy, NothingCopiedForANegativeLength) {
    NdiReceiver engine;
    std::array<uint8_t, 32> source{};
    source.fill(1);
    std::array<uint8_t, 32> copied{};
    copied.fill(kGuardByte);
    engine.neoncopy(copied.data(), source.data(), -16);
    for (uint8_t b : copied) ASSERT_EQ(b, kGuardByte);
}

}  // namespace
