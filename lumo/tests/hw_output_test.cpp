// The 4K board's output control, run against the chip models: the transmitter
// programme for every code, the timing generator, the clock family switch and
// the bus descriptor of each configuration call.

#include <gtest/gtest.h>

#include <filesystem>

#include "board_fixture.h"
#include "expected_programme.h"
#include "lumo/src/hw/lt8618.h"
#include "testing/program_output.h"
#include "uhd_board_map.h"

namespace {

using namespace board_test;

using lumo_test::kLedPwm;
using lumo_test::kOutputSelect;
using lumo_test::kTimingGen;

// The 4K board with its output control set up, the clock synthesiser
// programmed once as at the program's first start; main_clock_sel picks the
// generator's clock.
struct UhdBoard {
    explicit UhdBoard(const std::string& control = "") {
        board.control("main-clock-sel 1 0x6a\n" + control);
        tx.init_lt8618_config(board.mem_fd());
    }
    ~UhdBoard() { tx.deinit_lt8618_config(); }
    lt8618_timing_gen_str generator() const {
        return board.peek<lt8618_timing_gen_str>(kTimingGen);
    }
    Board board;
    lt8618 tx{kOutputSelect, kLedPwm, kTimingGen, "/dev/i2c-1"};
};

class UhdProgramme : public ::testing::TestWithParam<transmitter_expected::format_case> {};

TEST_P(UhdProgramme, ChipHoldsExactlyTheFormatsProgrammeAndShowsThePicture) {
    const transmitter_expected::format_case& f = GetParam();
    UhdBoard b;
    EXPECT_TRUE(b.tx.lt8618_config(static_cast<int>(f.code), false, false));
    transmitter_expected::state expected = transmitter_expected::common_programme(f);
    expected.insert({{"80:0a", 0x80},
                     {"82:45", 0x30},
                     {"82:46", 0x00},
                     {"82:50", 0x00},
                     {"82:4f", static_cast<uint8_t>(f.ddr ? 0x80 : 0x40)},
                     {"82:51", 0x00},
                     {"82:48", static_cast<uint8_t>(f.interlaced ? 0x90 : 0x00)}});
    EXPECT_EQ(chips::i2c_sim::registers(1, kTransmitter1), expected);
    EXPECT_EQ(b.tx.v_act_cal, f.lines);
    EXPECT_EQ(b.tx.h_tal_cal, f.width);
    EXPECT_TRUE(chips::i2c_sim::transmitter_output_on(1, kTransmitter1));
    // Logic reset, then the reset around the phase scan; each one released.
    EXPECT_EQ(b.board.writes_to(kTransmitter1, "80:13"),
              (std::vector<uint8_t>{0xF1, 0xF9, 0xF1, 0xF9}));
    const lt8618_timing_gen_str g = b.generator();
    EXPECT_EQ(g.int_trs_px_count, 1);
    EXPECT_EQ(g.output_ddr_en, f.ddr ? 1 : 0);
    EXPECT_EQ(g.lt8618_rst, 1);
}

INSTANTIATE_TEST_SUITE_P(EveryCode, UhdProgramme,
                         ::testing::ValuesIn(transmitter_expected::kFormats), [](const auto& info) {
                             return transmitter_expected::name_of(info.param);
                         });

// 3840x2160 at 24000/1001 and 24 (and anything unknown): the settings are
// applied again and the call fails on every attempt without touching the
// generator's timing or the transmitter.
TEST(UhdOutput, CodesWithoutTimingFailWithoutTouchingGeneratorOrTransmitter) {
    UhdBoard b;
    for (int code : {49, 50, 0, 54, -1}) {
        EXPECT_FALSE(b.tx.lt8618_config(code, false, false)) << code;
        EXPECT_FALSE(b.tx.lt8618_config(code, false, false)) << code;
    }
    EXPECT_TRUE(chips::i2c_sim::registers(1, kTransmitter1).empty());
    const lt8618_timing_gen_str g = b.generator();
    EXPECT_EQ(g.int_line_pix_count_tot, 0);
    EXPECT_EQ(g.luma_0, 16u);
    EXPECT_EQ(g.chroma_1, 128u);
}

// The 1000/1001 family follows the rate flag of each call, switched only when
// it changes; the bus descriptor is closed at the end of every call.
TEST(UhdOutput, ClockFamilyFollowsTheRateFlagAndEachCallClosesItsBus) {
    UhdBoard b;
    const auto open_descriptors = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
    };
    const auto before = open_descriptors();
    ASSERT_TRUE(b.tx.lt8618_config(53, false, false));
    EXPECT_EQ(b.generator().main_clock_sel, 0);
    EXPECT_EQ(chips::i2c_sim::logic_pixel_clock_hz(kTimingGen), 148500000u);
    EXPECT_TRUE(b.tx.Use_DDRCLK);
    ASSERT_TRUE(b.tx.lt8618_config(52, true, false));
    lt8618_timing_gen_str g = b.generator();
    EXPECT_EQ(g.main_clock_sel, 1);
    EXPECT_NEAR(chips::i2c_sim::logic_pixel_clock_hz(kTimingGen), 148500000 / 1.001, 100.0);
    EXPECT_EQ(g.clock_sel, 1);
    EXPECT_EQ(g.output_ddr_en, 1);
    EXPECT_EQ(b.tx.v_act_cal, 2160);
    EXPECT_EQ(b.tx.h_tal_cal, 3840);
    ASSERT_TRUE(b.tx.lt8618_config(5, false, false));
    g = b.generator();
    EXPECT_EQ(g.main_clock_sel, 0);
    EXPECT_EQ(g.clock_sel, 0);
    EXPECT_EQ(g.output_ddr_en, 0);
    EXPECT_EQ(chips::i2c_sim::logic_pixel_clock_hz(kTimingGen), 148500000u);
    EXPECT_EQ(open_descriptors(), before);
    EXPECT_EQ(b.tx.file_fd, -1);
}

// Each bring-up step names itself before it runs; two of the names carry a
// blank line of their own.
TEST(UhdOutput, NamesEveryStepOfTheBringUp) {
    UhdBoard b;
    testing::internal::CaptureStdout();
    const bool shown = b.tx.lt8618_config(5, false, false);
    std::fflush(stdout);
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(shown) << printed;
    testing_support::expect_in_order(
        printed, {"IDT 6965 config start\n", "lt8618_config\n", "lt8618 reset\n", "CHIP ID U",
                  "LT8618SXB_RST_PD_Init\n", "LT8618SX_TTL_Input_Analog\n",
                  "LT8618SX_TTL_Input_Digtal\n", "LT8618SXB_PLL_setting\n",
                  "LT8618SXB_Audio_setting\n\nLT8618SXB_CSC_setting\nLT8618SXB_AVI_setting\n",
                  "\r\nVIC_num = 34\n", "LT8618SXB_BT_Timing_setting\n", " Phase_config\n",
                  "LT8618SXB_TX_Phy\n\nRead LT8618SXB Video Check:\n"});
}

TEST(UhdOutput, NoPictureWithoutATransmitter) {
    UhdBoard b("absent 1 0x39\n");
    EXPECT_FALSE(b.tx.lt8618_config(5, false, false));
}

TEST(UhdLed, PwmBlockTakesColourAndTimes) {
    UhdBoard b;
    b.tx.set_pwm_led(true, true, false, 20, 80);
    EXPECT_EQ(b.board.peek<uint32_t>(kLedPwm), 6u);
    EXPECT_EQ(b.board.peek<uint32_t>(kLedPwm + 4), 20u);
    EXPECT_EQ(b.board.peek<uint32_t>(kLedPwm + 8), 80u);
    b.tx.set_pwm_led(false, true, true, 100, 0);
    EXPECT_EQ(b.board.peek<uint32_t>(kLedPwm), 0u);
}

}  // namespace
