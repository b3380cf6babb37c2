/*
 * Pins the hash values of the command words and the millisecond conversion, including input sizes
 * where a recursive hash or a 32-bit result would fail.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "NDIFInder.h"

namespace {

TEST(ArgumentHash, RecognisesTheCommandWords) {
    // The h goes in first: 5381 * 33 ^ 104 is 177613, then 177613 * 33 ^ 45 is 5861184.
    EXPECT_EQ(str2int("-h"), 5861184u);
    EXPECT_EQ(str2int("-ls"), 193433623u);
    EXPECT_EQ(str2int("-run"), 2087897281u);
    EXPECT_EQ(str2int("-rs"), 193432905u);
    EXPECT_EQ(str2int(""), 5381u);
    // Hashing from index 1 skips the x, so the result equals that of -run.
    EXPECT_EQ(str2int("x-run", 1), 2087897281u);
}

TEST(ArgumentHash, AnyLengthOfArgument) {
    // Far deeper than a stack would allow for one call per byte.
    const std::string huge(16 << 20, 'a');
    unsigned expected = 5381;
    for (size_t i = 0; i < huge.size(); ++i) expected = (expected * 33) ^ 'a';
    EXPECT_EQ(str2int(huge.c_str()), expected);
}

TEST(MonotonicMilliseconds, HoldsReadingsBeyond32Bits) {
    // The seconds give 5000000000 ms, and 999999999 ns add 999 because the remainder is cut off.
    EXPECT_EQ(milliseconds_of(5000000, 999999999), 5000000999u);
    EXPECT_EQ(milliseconds_of(INT32_MAX, 0), uint64_t{INT32_MAX} * 1000);
    NDIFinder finder;
    const uint64_t first = finder.getMonotonicValue();
    EXPECT_GE(finder.getMonotonicValue(), first);
}

}  // namespace
