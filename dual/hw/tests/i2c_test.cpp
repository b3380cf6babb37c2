/*
 * Drives the register read and write helpers over a simulated bus and checks returned values,
 * logged transfers and printed messages. The fixture opens the bus once per test and hands its
 * descriptor to each call, so the helpers neither open nor close it here.
 */
#include "common/lt8618/i2c.h"

#include <gtest/gtest.h>

#include "board_fixture.h"
#include "platform/i2c_bus.h"

namespace {

using namespace board_test;

class I2cRegister : public ::testing::Test {
  protected:
    void SetUp() override {
        fd_ = platform::i2c_open("/dev/i2c-1");
        // A fatal failure here skips the test body, so no test runs on a bad descriptor.
        ASSERT_GE(fd_, 0);
    }
    void TearDown() override { platform::i2c_close(fd_); }
    Board board_;
    int fd_ = -1;
    i2c bus_;
};

TEST_F(I2cRegister, WritesAndReadsFullByteRange) {
    EXPECT_EQ(bus_.set_i2c_register(fd_, kClockSynth, 0x22, 0xFF), 0);
    // 0xFF must come back as 255: as a signed byte it would be -1, the result of a failed read.
    EXPECT_EQ(bus_.read_i2c_register(fd_, kClockSynth, 0x22), 255);
    EXPECT_EQ(bus_.set_i2c_register(fd_, kClockSynth, 0x22, 0x00), 0);
    EXPECT_EQ(bus_.read_i2c_register(fd_, kClockSynth, 0x22), 0);
    // Each access is one combined transfer carrying the address itself.
    const auto log = chips::i2c_sim::read_log(1);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_TRUE(log[0].write);
    EXPECT_FALSE(log[1].write);
    EXPECT_EQ(log[1].key, "22");
}

TEST_F(I2cRegister, FailuresAreReportedPerOperation) {
    board_.control("absent 1 0x6a\n");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(bus_.read_i2c_register(fd_, kClockSynth, 0x22), -1);
    // Failure is 1 for a write but -1 for a read, so callers must not share one check.
    EXPECT_EQ(bus_.set_i2c_register(fd_, kClockSynth, 0x23, 1), 1);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "read_i2c_register addr 6a reg 22\nset_i2c_register addr 6a reg 23");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Unable to send data: No such device or address\nUnable to send data: No such device "
              "or address\n");
}

}  // namespace
