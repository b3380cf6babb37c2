// A write the 4K output's transmitter refuses: the programme carries on, keeps
// the first failure (register and errno) and reports it on standard error; a
// programme without failures reports nothing.

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "board_fixture.h"
#include "lumo/src/hw/lt8618.h"
#include "uhd_board_map.h"
#include "write_failure_case.h"

namespace {

using namespace board_test;

using lumo_test::kLedPwm;
using lumo_test::kOutputSelect;
using lumo_test::kTimingGen;

class UhdWriteFailure : public ::testing::TestWithParam<WriteFailureCase> {};

TEST_P(UhdWriteFailure, FirstFailedWriteIsKeptAndReported) {
    const WriteFailureCase& c = GetParam();
    Board board;
    board.control(std::string("main-clock-sel 1 0x6a\n") + c.control);
    lt8618 tx{kOutputSelect, kLedPwm, kTimingGen, "/dev/i2c-1"};
    tx.init_lt8618_config(board.mem_fd());

    testing::internal::CaptureStderr();
    tx.lt8618_config(5, false, false);
    const std::string errors = testing::internal::GetCapturedStderr();

    EXPECT_EQ(tx.first_write_failure().reg, c.reg);
    EXPECT_EQ(tx.first_write_failure().error, c.error);
    const std::string report_line = "[ lt8618 ] first failed write";
    if (*c.report == '\0')
        EXPECT_EQ(errors.find(report_line), std::string::npos) << errors;
    else
        EXPECT_NE(errors.find(c.report), std::string::npos) << errors;
    // The output PHY comes last: a refused write earlier does not stop it.
    EXPECT_EQ(board.tx_reg(kTransmitter1, "81:44"), 0x0A);
    tx.deinit_lt8618_config();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UhdWriteFailure,
    ::testing::Values(
        WriteFailureCase{"every_write_taken", "", 0, 0, ""},
        WriteFailureCase{"pll_write_refused", "fail 1 0x39 81:2d write\n", 0x812D, EIO,
                         "[ lt8618 ] first failed write 81:2d: Input/output error\n"},
        WriteFailureCase{"earlier_of_two_refused",
                         "fail 1 0x39 81:31 write\nfail 1 0x39 82:b9 write\n", 0x82B9, EIO,
                         "[ lt8618 ] first failed write 82:b9: Input/output error\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
