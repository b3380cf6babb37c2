// The dual-output board brought up in the program's order: generators and AV
// block mapped through one /dev/mem descriptor, the pixel clock set with the
// video clock held in reset, LEDs lit, both outputs programmed; then a change
// to the 1000/1001 clock, after which an output must be programmed again.

#include <gtest/gtest.h>

#include "board_fixture.h"
#include "dual/hw/lt8618.h"
#include "dual/hw/pixel_clock.h"
#include "dual/hw/vd_settings.h"

namespace {

using namespace board_test;

TEST(DualBoard, OutputsRunOnlyWhenProgrammedForTheClockInUse) {
    Board board;
    vd_settings av;
    lt8618 output1(kGenerator1, "/dev/i2c-1", kTransmitter1);
    lt8618 output2(kGenerator2, "/dev/i2c-1", kTransmitter2);
    output1.llt8618Init(board.mem_fd());
    output2.llt8618Init(board.mem_fd());
    av.map_av_settings(board.mem_fd());
    ASSERT_EQ(External_clock_freq_change(av, output1, kClockSynth, kPixelClockHz, false), 0);
    av.set_ws1(32, 0, 0);
    av.set_ws2(32, 0, 0);

    EXPECT_EQ(output1.lt8618SetVideoFormat(5, true, 0), 1);
    EXPECT_EQ(output2.lt8618SetVideoFormat(42, false, 1), 1);

    // Both outputs share the clock: once it changes, neither transmitter's PLL
    // holds its lock, and an output programmed for its format runs again.
    ASSERT_EQ(External_clock_freq_change(av, output1, kClockSynth, kPixelClockHz, true), 0);
    EXPECT_EQ(output1.LT8618SX_Video_check(), 0);
    EXPECT_EQ(output2.LT8618SX_Video_check(), 0);
    EXPECT_EQ(output1.lt8618SetVideoFormat(4, true, 0), 1);
    EXPECT_EQ(board.peek<uint8_t>(kGenerator1 + 48), 1);  // 1000/1001 clock selected

    output1.lt8618Deint();
    output2.lt8618Deint();
    EXPECT_EQ(output1.vtc.lt8618_timing_gen_ptr, nullptr);
}

}  // namespace
