// A write the transmitter refuses: the programme carries on with every later
// write, keeps the first failure (register and errno) and reports it on
// standard error; a programme without failures reports nothing.

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "board_fixture.h"
#include "dual/hw/lt8618.h"
#include "write_failure_case.h"

namespace {

using namespace board_test;

class TransmitterWriteFailure : public ::testing::TestWithParam<WriteFailureCase> {};

TEST_P(TransmitterWriteFailure, FirstFailedWriteIsKeptAndReported) {
    const WriteFailureCase& c = GetParam();
    Board board;
    board.control(std::string("silicon 1 0x39 u3\n") + c.control);
    lt8618 tx(kGenerator1, "/dev/i2c-1", kTransmitter1);
    tx.llt8618Init(board.mem_fd());
    ASSERT_EQ(tx.Idt6965_Iic_SetMask(kClockSynth, kPixelClockHz, false), 0);

    testing::internal::CaptureStderr();
    tx.lt8618SetVideoFormat(5, true, 0);
    const std::string errors = testing::internal::GetCapturedStderr();

    EXPECT_EQ(tx.first_write_failure().reg, c.reg);
    EXPECT_EQ(tx.first_write_failure().error, c.error);
    if (*c.report == '\0')
        EXPECT_EQ(errors, "");
    else
        EXPECT_NE(errors.find(c.report), std::string::npos) << errors;
    // The output PHY comes last: a refused write earlier does not stop it.
    if (c.error != ENXIO) {
        EXPECT_EQ(board.tx_reg(kTransmitter1, "81:44"), 0x0A);
    }
    tx.lt8618Deint();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TransmitterWriteFailure,
    ::testing::Values(
        WriteFailureCase{"every_write_taken", "", 0, 0, ""},
        WriteFailureCase{"phy_write_refused", "fail 1 0x39 81:31 write\n", 0x8131, EIO,
                         "[ lt8618 ] first failed write 81:31: Input/output error\n"},
        WriteFailureCase{"earlier_of_two_refused",
                         "fail 1 0x39 81:31 write\nfail 1 0x39 84:47 write\n", 0x8447, EIO,
                         "[ lt8618 ] first failed write 84:47: Input/output error\n"},
        WriteFailureCase{"transmitter_absent", "absent 1 0x39\n", 0x80FF, ENXIO,
                         "[ lt8618 ] first failed write 80:ff: No such device or address\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
