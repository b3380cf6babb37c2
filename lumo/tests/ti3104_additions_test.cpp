// The 4K program's codec entry points on the shared codec driver, against the
// codec model on the simulated bus 0.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "chips/i2c_sim.h"
#include "testing/program_command.h"
#include "testing/temp_root.h"
#include "ti3104/audio.h"
#include "ti3104/tlv320aic3104.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;

constexpr int kBus = 0;
// The control lines in the tests below spell this address out again as 0x18, so the two have to
// change together.
constexpr uint8_t kCodec = 0x18;

// The register writes on bus 0 from the given log position on, as "00:0f=50".
std::vector<std::string> writes(std::size_t from = 0) {
    std::vector<std::string> out;
    const auto log = chips::i2c_sim::read_log(kBus);
    for (std::size_t i = from; i < log.size(); ++i) {
        // Reads and entries without a value are skipped, so `from` counts log entries, not the
        // writes returned here.
        if (!log[i].write || !log[i].value) continue;
        // The longest text expected is "00:2b=40 failed": 15 characters and the terminating zero
        // fill the 16 bytes exactly. With a longer key snprintf would cut the end off.
        char text[16];
        std::snprintf(text, sizeof text, "%s=%02x%s", log[i].key.c_str(), *log[i].value,
                      log[i].result == "ok" ? "" : " failed");
        out.push_back(text);
    }
    return out;
}

// Taken after aud_init and before the calls under test, this gives writes() a start that leaves
// out what the set-up wrote.
std::size_t log_size() { return chips::i2c_sim::read_log(kBus).size(); }

class Ti3104Additions : public ::testing::Test {
  protected:
    // One fault per line: "fail 0 0x18 00:2b write" makes the codec refuse writes to that
    // register, "absent 0" makes bus 0 impossible to open.
    void control(const std::string& text) { root_.write("/dev/i2c-sim/control", text); }
    std::map<std::string, uint8_t> registers() const {
        return chips::i2c_sim::registers(kBus, kCodec);
    }
    int init(int in_gain, int out_gain) {
        ::testing::internal::CaptureStdout();
        const int result = aud_init(in_gain, out_gain);
        printed_ = ::testing::internal::GetCapturedStdout();
        return result;
    }

    testing_support::TempRoot root_;
    std::string printed_;
};

// The input gain 40 is 0x28 and goes to both 0f and 10; the output gain 0 goes to 2b and 2c. The
// driver prints register values in hex but gains in decimal.
TEST_F(Ti3104Additions, InitProgramsThirtyTwoBitWordsAndTheGains) {
    ASSERT_EQ(init(40, 0), 0);

    const auto regs = registers();
    EXPECT_EQ(regs.at("00:09"), 0x33);
    EXPECT_EQ(regs.at("00:10"), 0x28);
    EXPECT_EQ(regs.at("00:0f"), 0x28);
    EXPECT_EQ(regs.at("00:2b"), 0x00);
    EXPECT_EQ(regs.at("00:2c"), 0x00);
    EXPECT_EQ(regs.at("00:07"), 0x0a);
    EXPECT_EQ(regs.at("00:33"), 0x0d);
    EXPECT_THAT(printed_, ::testing::HasSubstr("[ti3104]: reg 9 is 33\n"));
    EXPECT_THAT(printed_, ::testing::EndsWith("[ti3104]: L2 initialization done "
                                              "successfully-speaker volume lower\n"
                                              "[ti3104]: RADC volume is 40\n"
                                              "[ti3104]: DAC volume is 0\n"));
}

TEST_F(Ti3104Additions, GainsAreTheLowEightBitsOfTheirArguments) {
    // 0x1FF keeps 0xFF, and the low byte of -1 is 0xFF too.
    ASSERT_EQ(init(0x1FF, -1), 0);
    EXPECT_EQ(registers().at("00:10"), 0xFF);
    EXPECT_EQ(registers().at("00:2c"), 0xFF);

    const std::size_t from = log_size();
    aud_input_gain(0x150);
    aud_output_gain(0x212);
    // ElementsAre also fixes the number and order of writes: one pair per call, 0x150 cut to 50
    // and 0x212 to 12.
    EXPECT_THAT(writes(from), ElementsAre("00:0f=50", "00:10=50", "00:2b=12", "00:2c=12"));
}

TEST_F(Ti3104Additions, AFailedGainWriteDoesNotStopTheOther) {
    ASSERT_EQ(init(0, 0), 0);
    // Set only after aud_init, which writes these registers itself and would fail on them. Each
    // fault hits the first write of its pair, so the second one shows that the call carried on.
    control("fail 0 0x18 00:2b write\nfail 0 0x18 00:0f write\n");

    const std::size_t from = log_size();
    aud_output_gain(0x40);
    aud_input_gain(0x20);
    EXPECT_THAT(writes(from),
                ElementsAre("00:2b=40 failed", "00:2c=40", "00:0f=20 failed", "00:10=20"));
}

TEST_F(Ti3104Additions, InitReportsABusThatCannotBeOpened) {
    control("absent 0\n");
    EXPECT_EQ(init(40, 0), -1);
    EXPECT_EQ(printed_, "I2C device opening ok -1\nI2C device opening error\n");
}

TEST_F(Ti3104Additions, InitReturnsTheFirstFailingStep) {
    control("fail 0 0x18 00:2c write\n");
    EXPECT_EQ(init(40, 0x10), -EIO);
    EXPECT_THAT(writes(), Contains("00:2c=10 failed"));
    // The model lists only registers that were written, so a count of 0 shows that aud_init
    // stopped at the failure.
    EXPECT_EQ(registers().count("00:0e"), 0u);  // the step after it
}

// Before aud_init the driver's codec has no configuration: the gain entry
// points leave the bus alone. Run in a fresh process, where no test has set
// the codec up yet.
TEST(Ti3104BeforeInit, GainChangesDoNothing) {
    testing_support::death_tests_in_fresh_process();
    // std::exit does not destroy local objects, so the root sits in an inner block that ends
    // first, and `quiet` carries the verdict out of it.
    EXPECT_EXIT(
        {
            bool quiet = false;
            {
                testing_support::TempRoot root;
                aud_input_gain(0x50);
                aud_output_gain(0x50);
                quiet = chips::i2c_sim::read_log(kBus).empty();
            }
            std::exit(quiet ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
