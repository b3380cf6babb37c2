// The clock synthesiser programming and the pixel clock change around it, run
// against the 5P49V6965 model and the AV settings block in simulated memory.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "board_fixture.h"
#include "dual/hw/lt8618.h"
#include "dual/hw/pixel_clock.h"
#include "dual/hw/vd_settings.h"

namespace {

using namespace board_test;

// One frequency request and the divider bytes it must leave in the chip. The four fraction bytes
// hold a value shifted left by two: 0x01AB8740 >> 2 is 0x6AE1D0, which over 2^24 is 0.417508. The
// integer part is split as its upper bits in 0x2D and its low four bits in the top half of 0x2E,
// so 0x00, 0x80 means 8. Together 8.417508 divides half of the 2.5 GHz VCO down to 148.5 MHz.
struct SynthCase {
    const char* name;
    unsigned freq;
    // True asks for the 1000/1001 rate, so the divider grows by 1.001: 8.417508 becomes 8.425926.
    bool fractional;
    std::array<int, 4> fraction;  // 0x22-0x25
    int integer_high;             // 0x2D
    int integer_low;              // 0x2E
    double output_hz;
};

// GoogleTest finds this overload by argument type and prints the case name in failures instead of
// the raw bytes of the struct.
void PrintTo(const SynthCase& c, std::ostream* os) { *os << c.name; }

class ClockSynth : public ::testing::TestWithParam<SynthCase> {};

TEST_P(ClockSynth, DividerBytesGiveTheRequestedFrequency) {
    const SynthCase& c = GetParam();
    Board board;
    lt8618 tx(kGenerator1, "/dev/i2c-1", kTransmitter1);
    EXPECT_EQ(tx.Idt6965_Iic_SetMask(kClockSynth, c.freq, c.fractional), 0);

    const auto regs = chips::i2c_sim::registers(1, kClockSynth);
    EXPECT_EQ((std::array<int, 4>{regs.at("22"), regs.at("23"), regs.at("24"), regs.at("25")}),
              c.fraction);
    EXPECT_EQ(regs.at("2d"), c.integer_high);
    EXPECT_EQ(regs.at("2e"), c.integer_low);
    // The feedback divider is split like the output divider: 100 is 0x064, giving 0x06 and then
    // 0x4 in the top half of the next byte.
    EXPECT_EQ(regs.at("17"), 0x06);  // feedback divider 100: VCO 2.5 GHz
    EXPECT_EQ(regs.at("18"), 0x40);
    EXPECT_EQ(regs.at("1c"), 0x80);  // output running
    // The single-precision divider lands within 0.1 ppm.
    EXPECT_NEAR(chips::i2c_sim::clock_synth_output_hz(1, kClockSynth), c.output_hz,
                c.output_hz * 1e-7);
}

INSTANTIATE_TEST_SUITE_P(
    Frequencies, ClockSynth,
    ::testing::Values(
        SynthCase{
            "integer_148M5", 148500000, false, {0x01, 0xAB, 0x87, 0x40}, 0x00, 0x80, 148500000.0},
        SynthCase{"fractional_148M5",
                  148500000,
                  true,
                  {0x01, 0xB4, 0x26, 0x00},
                  0x00,
                  0x80,
                  148500000.0 / 1.001},
        SynthCase{
            "integer_74M25", 74250000, false, {0x03, 0x57, 0x0E, 0x80}, 0x01, 0x00, 74250000.0}),
    [](const auto& info) { return std::string(info.param.name); });

// Registers preloaded with 0xFF expose the bits that the driver clears. Register 0x60 ends at
// 0x3F, so its top two bits are cleared. Bits that stay set here but read 0 in the next test, such
// as 0x0C of this register, are the ones the driver preserves.
TEST(ClockSynthRegisters, OnlyTheMaskedBitsChange) {
    Board board;
    board.root().write("/dev/i2c-sim/bus1-0x6a.regs", "60 ff\n10 ff\n12 ff\n13 ff\n21 ff\n1c ff\n");
    lt8618 tx(kGenerator1, "/dev/i2c-1", kTransmitter1);
    EXPECT_EQ(tx.Idt6965_Iic_SetMask(kClockSynth, kPixelClockHz, false), 0);
    const auto regs = chips::i2c_sim::registers(1, kClockSynth);
    EXPECT_EQ(regs.at("60"), 0x3F);
    EXPECT_EQ(regs.at("10"), 0xB7);
    EXPECT_EQ(regs.at("12"), 0xAF);
    EXPECT_EQ(regs.at("13"), 0xAD);
    EXPECT_EQ(regs.at("21"), 0xF1);
    // The output is stopped while the divider settles, then started.
    EXPECT_EQ(board.writes_to(kClockSynth, "1c"), (std::vector<uint8_t>{0x7F, 0xFF}));
}

// Starting from no stored values shows the bits that the driver sets itself. Register 0x12 gets
// 0xAC here and 0xAF from a start of 0xFF, so its low two bits are carried over from the chip.
TEST(ClockSynthRegisters, ChipWithoutStateTakesTheWholeSequence) {
    Board board;
    lt8618 tx(kGenerator1, "/dev/i2c-1", kTransmitter1);
    EXPECT_EQ(tx.Idt6965_Iic_SetMask(kClockSynth, kPixelClockHz, false), 0);
    EXPECT_EQ(board.writes_to(kClockSynth, "60"), std::vector<uint8_t>{0x33});
    EXPECT_EQ(board.writes_to(kClockSynth, "12"), std::vector<uint8_t>{0xAC});
    // Register 0x13 is written twice in the sequence, with the same value both times when nothing
    // was stored before.
    EXPECT_EQ(board.writes_to(kClockSynth, "13"), (std::vector<uint8_t>{0xAC, 0xAC}));
    EXPECT_EQ(board.writes_to(kClockSynth, "1c"), (std::vector<uint8_t>{0x00, 0x80}));
}

TEST(ClockSynthFailures, SynthesiserThatDoesNotAnswerIsReported) {
    Board board;
    board.control("absent 1 0x6a\n");
    lt8618 tx(kGenerator1, "/dev/i2c-1", kTransmitter1);
    EXPECT_EQ(tx.Idt6965_Iic_SetMask(kClockSynth, kPixelClockHz, false), -1);
    const auto log = chips::i2c_sim::read_log(1);
    // The first step is a read whose result the masked write would need, so a chip that is absent
    // costs one transfer.
    ASSERT_EQ(log.size(), 1u);  // the first read, and nothing after it
    EXPECT_EQ(log[0].result, "ENXIO");
}

// Unlike a failure of the very first read, a later failure does not end the sequence: the
// remaining registers are still written and the output is started, but the result is -1.
TEST(ClockSynthFailures, FailedLaterAccessesAreReportedAfterTheRestIsWritten) {
    for (const char* fault :
         {"fail 1 0x6a 23 read\n", "fail 1 0x6a 23 write\n", "fail 1 0x6a 60 write\n"}) {
        Board board;
        board.control(fault);
        lt8618 tx(kGenerator1, "/dev/i2c-1", kTransmitter1);
        EXPECT_EQ(tx.Idt6965_Iic_SetMask(kClockSynth, kPixelClockHz, false), -1) << fault;
        const auto regs = chips::i2c_sim::registers(1, kClockSynth);
        // A failed read of 0x23 also leaves it without a value, because no write follows it. With
        // the fault on 0x60, register 0x23 is written as usual.
        EXPECT_EQ(regs.count("23"), std::string(fault).find(" 23 ") == std::string::npos ? 1u : 0u)
            << fault;
        // 0x40 is the last fraction byte of the 148.5 MHz case, which shows that the writes after
        // the failed one went through.
        EXPECT_EQ(regs.at("25"), 0x40) << fault;
        EXPECT_EQ(regs.at("1c"), 0x80) << fault;
    }
}

// The pixel clock change holds the logic's video clock in reset around every
// access to the synthesiser, and releases it whatever the synthesiser did.
TEST(PixelClockChange, SynthesiserIsProgrammedWhileTheVideoClockIsHeldInReset) {
    for (const char* control : {"", "absent 1 0x6a\n"}) {
        SCOPED_TRACE(control);
        Board board;
        board.control(control);
        vd_settings av;
        lt8618 tx(kGenerator1, "/dev/i2c-1", kTransmitter1);
        av.map_av_settings(board.mem_fd());
        const int result = External_clock_freq_change(av, tx, kClockSynth, kPixelClockHz, true);
        // The synthesiser's failure is passed on to the caller even though the reset is released
        // in both cases.
        EXPECT_EQ(result, *control == '\0' ? 0 : -1);

        std::vector<platform::sim::MemTraceEntry> resets;
        for (const auto& entry : platform::sim::read_mem_trace())
            if (entry.phys == kAvSettings + 0x24) resets.push_back(entry);
        // Exactly one assert and one release are allowed; a third access would make the time
        // window checked below ambiguous.
        ASSERT_EQ(resets.size(), 2u);
        EXPECT_EQ(resets[0].value, 1u);
        EXPECT_EQ(resets[1].value, 0u);
        EXPECT_EQ(resets[0].bits, 32u);
        EXPECT_EQ(board.peek<uint32_t>(kAvSettings + 0x24), 0u);

        const auto log = chips::i2c_sim::read_log(1);
        ASSERT_FALSE(log.empty());
        for (const auto& access : log) {
            EXPECT_EQ(access.addr, kClockSynth);
            // Strict comparison on both sides: a transfer before the assert or after the release
            // would let the video logic run on an unsettled clock.
            EXPECT_GT(access.time_us, resets[0].time_us);
            EXPECT_LT(access.time_us, resets[1].time_us);
        }
        if (result == 0) {
            // 15 Hz is about 0.1 ppm of 148.35 MHz, the same tolerance as in the divider test.
            EXPECT_NEAR(chips::i2c_sim::clock_synth_output_hz(1, kClockSynth),
                        kPixelClockHz / 1.001, 15.0);
        }
    }
}

}  // namespace
