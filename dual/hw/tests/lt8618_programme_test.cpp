// The transmitter's register programme, run by the real driver against the
// chip models: register bytes the chip ends up with, and whether it then
// measures the picture that the timing generator produces.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <map>
#include <string>

#include "board_fixture.h"
#include "dual/hw/lt8618.h"
#include "expected_programme.h"

namespace {

using namespace board_test;

// A format with the registers that set it apart. The map is a selection, not the full state; keys
// are bank and register in hex, and a register missing from the map is not checked.
struct ProgrammeCase {
    const char* name;
    unsigned code;
    bool rgb;
    const char* silicon;
    std::map<std::string, int> registers;
};

void PrintTo(const ProgrammeCase& c, std::ostream* os) { *os << c.name; }

class TransmitterProgramme : public ::testing::TestWithParam<ProgrammeCase> {};

// Runs the whole bring-up for one format: the silicon type is chosen first, since the driver reads
// it during programming, and the clock is set before the format because the final check needs a
// locked PLL. A result of 1 means that the chip measured the expected picture.
TEST_P(TransmitterProgramme, ChipHoldsTheFormatsRegistersAndMeasuresThePicture) {
    const ProgrammeCase& c = GetParam();
    Board board;
    board.control(std::string("silicon 1 0x39 ") + c.silicon + "\n");
    lt8618 tx(kGenerator1, "/dev/i2c-1", kTransmitter1);
    tx.llt8618Init(board.mem_fd());
    ASSERT_EQ(tx.Idt6965_Iic_SetMask(kClockSynth, kPixelClockHz, false), 0);

    EXPECT_EQ(tx.lt8618SetVideoFormat(c.code, c.rgb, 0), 1);
    // The flag is derived from what the chip reports, so this confirms that the driver took the
    // branch that the case is meant to cover.
    EXPECT_EQ(tx.flag_Ver_u3, std::string(c.silicon) == "u3");
    for (const auto& [key, value] : c.registers)
        EXPECT_EQ(board.tx_reg(kTransmitter1, key), value) << key;
    tx.lt8618Deint();
}

// The vendor infoframe of both 3840x2160 rows.
const std::map<std::string, int> kVendorInfoframe = {
    {"84:3d", 0x2A}, {"84:74", 0x81}, {"84:75", 0x01}, {"84:76", 0x05}, {"84:77", 0x49},
    {"84:78", 0x03}, {"84:79", 0x0C}, {"84:7a", 0x00}, {"84:7b", 0x20}, {"84:7c", 0x01}};

// Merges two register lists. The first is taken by value and extended; insert keeps an existing
// entry, so on a duplicate key the value from the first list wins.
std::map<std::string, int> with(std::map<std::string, int> a, const std::map<std::string, int>& b) {
    a.insert(b.begin(), b.end());
    return a;
}

// 84:47 carries the video identification code, such as 34 (0x22) for 1080p30. 84:43 is a checksum
// that makes it, 84:44, 84:45 and 84:47 add up to 0x6F modulo 256: for 1080p24, 0x5F - 32 - 0x2A
// is 0x15. The YUV case raises 84:44 by 0x20, so 0x13 wraps to 0xF3. Sizes are split high byte
// first: 82:20 and 82:21 of 0x07, 0x80 are 1920 pixels, and 82:36 and 82:37 of 0x02, 0x1C are the
// 540 lines of one interlaced field.
INSTANTIATE_TEST_SUITE_P(
    RepresentativeCodes, TransmitterProgramme,
    ::testing::Values(
        ProgrammeCase{"1080p30_rgb_u3",
                      5,
                      true,
                      "u3",
                      {{"82:b9", 0x18},
                       {"84:44", 0x10},
                       {"84:45", 0x2A},
                       {"84:47", 0x22},
                       {"84:43", 0x13},
                       {"84:3d", 0x0A},
                       {"82:4f", 0x00},
                       {"82:48", 0x08},
                       {"81:25", 0x00},
                       {"81:2c", 0x9E},
                       {"81:2d", 0x99},
                       {"81:27", 0x62},
                       {"82:20", 0x07},
                       {"82:21", 0x80},
                       {"84:36", 0x18},
                       {"81:30", 0xEA},
                       {"81:44", 0x0A}}},
        ProgrammeCase{"1080p30_yuv_u2",
                      5,
                      false,
                      "u2",
                      {{"82:b9", 0x00},
                       {"84:44", 0x30},
                       {"84:43", 0xF3},
                       {"84:47", 0x22},
                       {"81:25", 0x01},
                       {"81:2c", 0x94},
                       {"81:2d", 0x99},
                       {"81:4d", 0x09}}},
        ProgrammeCase{"1080p24_u3", 1, true, "u3", {{"84:47", 32}, {"84:43", 0x5F - 32 - 0x2A}}},
        ProgrammeCase{
            "1080p25_u3", 3, true, "u3", {{"84:47", 33}, {"82:22", 0x02}, {"82:23", 0x10}}},
        ProgrammeCase{"1080i50_u3",
                      19,
                      true,
                      "u3",
                      {{"82:48", 0x98},
                       {"82:26", 0x04},
                       {"82:27", 0x69},
                       {"82:3a", 0x00},
                       {"82:3b", 0x0F},
                       {"82:36", 0x02},
                       {"82:37", 0x1C},
                       {"84:47", 20}}},
        ProgrammeCase{
            "1080i60_u2", 20, true, "u2", {{"82:48", 0x98}, {"82:26", 0x03}, {"82:27", 0x8D}}},
        ProgrammeCase{"720p60_u2", 7, true, "u2", {{"84:47", 4}, {"82:20", 0x05}, {"82:21", 0x00}}},
        ProgrammeCase{
            "1080p60_u3", 42, true, "u3", {{"84:47", 16}, {"81:2d", 0x88}, {"82:4f", 0x00}}},
        ProgrammeCase{
            "1080p60_u2", 43, true, "u2", {{"81:25", 0x03}, {"81:2c", 0x94}, {"81:2d", 0x88}}},
        ProgrammeCase{"2160p30_u3", 52, true, "u3",
                      with({{"84:47", 95},
                            {"82:4f", 0x80},
                            {"82:20", 0x0F},
                            {"82:21", 0x00},
                            {"82:22", 0x00},
                            {"82:23", 0xB0},
                            {"81:2d", 0x88},
                            {"81:2a", 0x30},
                            {"81:4d", 0x0D}},
                           kVendorInfoframe)},
        ProgrammeCase{"2160p25_u3", 51, true, "u3",
                      with({{"84:47", 94}, {"84:45", 0x2A}}, kVendorInfoframe)}),
    [](const auto& info) { return std::string(info.param.name); });

// Every format code: the chip's whole register state after the programme, and
// the picture it then measures and sends out.
class WholeProgramme : public ::testing::TestWithParam<transmitter_expected::format_case> {};

// Compares the complete register map, so a register that is written but not expected fails the
// test just as a wrong or missing value does. A new write in the driver therefore needs an entry
// in the expected programme.
TEST_P(WholeProgramme, ChipHoldsExactlyTheFormatsProgrammeAndShowsThePicture) {
    const transmitter_expected::format_case& f = GetParam();
    Board board;
    lt8618 tx(kGenerator1, "/dev/i2c-1", kTransmitter1);
    tx.llt8618Init(board.mem_fd());
    ASSERT_EQ(tx.Idt6965_Iic_SetMask(kClockSynth, kPixelClockHz, false), 0);

    EXPECT_EQ(tx.lt8618SetVideoFormat(f.code, true, 0), 1);
    transmitter_expected::state expected = transmitter_expected::common_programme(f);
    // Adds the registers that are spelled out here rather than in the common programme. Two depend
    // on the format: 82:4f is 0x80 for double data rate, and 82:48 is 0x98 for interlaced
    // pictures.
    expected.insert({{"80:0a", 0xF0},
                     {"82:45", 0x60},
                     {"82:46", 0x00},
                     {"82:50", 0x00},
                     {"82:4f", static_cast<uint8_t>(f.ddr ? 0x80 : 0x00)},
                     {"82:51", 0x42},
                     {"82:48", static_cast<uint8_t>(f.interlaced ? 0x98 : 0x08)}});
    EXPECT_EQ(chips::i2c_sim::registers(1, kTransmitter1), expected);
    EXPECT_EQ(tx.v_act_cal, f.lines);
    // The modelled chip reports the width four pixels long unless told otherwise, so 1920 is
    // measured as 1924.
    EXPECT_EQ(tx.h_tal_cal, f.width + 4);
    EXPECT_TRUE(chips::i2c_sim::transmitter_output_on(1, kTransmitter1));
    // Logic reset, the reset around the phase scan, the logic reset again; each
    // one released.
    EXPECT_EQ(board.writes_to(kTransmitter1, "80:13"),
              (std::vector<uint8_t>{0xF1, 0xF9, 0xF1, 0xF9, 0xF1, 0xF9}));
    tx.lt8618Deint();
}

INSTANTIATE_TEST_SUITE_P(EveryCode, WholeProgramme,
                         ::testing::ValuesIn(transmitter_expected::kFormats), [](const auto& info) {
                             return transmitter_expected::name_of(info.param);
                         });

// On U2 silicon the phase check of a 3840x2160 format asks for the active
// width exactly; a chip that reports it four pixels long passes no phase, one
// that reports it exactly passes the clean ones (1-6), and the driver settles
// in the middle of them. The PLL divider is doubled for double data rate.
TEST(TransmitterProgrammeU2, DoubleDataRatePllOnOlderSilicon) {
    Board board;
    board.control("silicon 1 0x39 u2\n");
    lt8618 tx(kGenerator1, "/dev/i2c-1", kTransmitter1);
    tx.llt8618Init(board.mem_fd());
    ASSERT_EQ(tx.Idt6965_Iic_SetMask(kClockSynth, kPixelClockHz, false), 0);
    // The result is not checked: no phase passes here, and the registers below are what the test
    // is about.
    tx.lt8618SetVideoFormat(53, true, 0);
    EXPECT_EQ(board.tx_reg(kTransmitter1, "81:25"), 0x03);
    // The top bit is a flag and stays out of the doubling: 0x94 without it is 20, doubled 40
    // (0x28), and with the bit put back 0xA8.
    EXPECT_EQ(board.tx_reg(kTransmitter1, "81:2c"), ((0x94 & 0x7F) * 2) | 0x80);
    EXPECT_EQ(board.tx_reg(kTransmitter1, "81:2d"), 0x88);
    EXPECT_EQ(board.tx_reg(kTransmitter1, "81:4d"), 0x0D);
    EXPECT_EQ(board.tx_reg(kTransmitter1, "81:28"), 0x88);
    EXPECT_EQ(board.tx_reg(kTransmitter1, "84:3d"), 0x2A);
    EXPECT_EQ(board.tx_reg(kTransmitter1, "81:27"), 0x69);  // the last phase scanned
}

TEST(TransmitterProgrammeU2, DoubleDataRatePhaseCheckPassesOnAChipReportingTheExactWidth) {
    Board board;
    // Removes the four extra pixels from the reported width, the only difference in the set-up
    // from the test before.
    board.control("silicon 1 0x39 u2\nwidth-extra 1 0x39 0\n");
    lt8618 tx(kGenerator1, "/dev/i2c-1", kTransmitter1);
    tx.llt8618Init(board.mem_fd());
    ASSERT_EQ(tx.Idt6965_Iic_SetMask(kClockSynth, kPixelClockHz, false), 0);
    tx.lt8618SetVideoFormat(52, true, 0);
    // The clean phases 1-6 form a run of six, so the middle is 1 + 3 = 4.
    EXPECT_EQ(board.tx_reg(kTransmitter1, "81:27"), 0x64);
}

// An unknown code has to be turned down before anything is touched, so that a running output keeps
// its picture. The clock is left unprogrammed on purpose of the log check: any transfer at all
// would come from the rejected calls or the mapping.
TEST(TransmitterProgramme, RejectedCodesMakeNoBusTrafficAndLeaveTheGeneratorAlone) {
    Board board;
    lt8618 tx(kGenerator1, "/dev/i2c-1", kTransmitter1);
    tx.llt8618Init(board.mem_fd());
    // A snapshot of the first 52 bytes of the generator, which includes the clock select byte at
    // offset 48.
    const auto generator_before = board.peek<std::array<uint8_t, 52>>(kGenerator1);
    for (unsigned code : {0u, 9u, 18u, 22u, 40u, 44u, 49u, 50u, 54u, 59u, 1000u}) {
        EXPECT_EQ(tx.lt8618SetVideoFormat(code, true, 0), 0) << code;
    }
    EXPECT_TRUE(chips::i2c_sim::read_log(1).empty());
    EXPECT_EQ((board.peek<std::array<uint8_t, 52>>(kGenerator1)), generator_before);
    // The stored format code stays at 0 as well, so a rejected code is not remembered as the
    // current one.
    EXPECT_EQ(tx.format_code, 0u);
}

// What the model measures follows the hardware, not the driver: without a
// running pixel clock, or with it held in reset, the PLL cannot lock and
// nothing is measured; a chip that reports another size fails the check.
struct MeasureCase {
    const char* name;
    // False leaves the synthesiser untouched, so no pixel clock reaches the transmitter.
    bool program_clock;
    // Holds the video clock in reset although the synthesiser itself has been programmed.
    bool hold_clock_reset;
    const char* control;
    int expected;
};

void PrintTo(const MeasureCase& c, std::ostream* os) { *os << c.name; }

class TransmitterMeasurement : public ::testing::TestWithParam<MeasureCase> {};

// The driver makes the same call in each case; only the board differs. This shows that the
// returned 1 depends on what the chip measures and not on the writes having been made.
TEST_P(TransmitterMeasurement, ResultFollowsWhatTheChipMeasures) {
    const MeasureCase& c = GetParam();
    Board board;
    board.control(c.control);
    lt8618 tx(kGenerator1, "/dev/i2c-1", kTransmitter1);
    tx.llt8618Init(board.mem_fd());
    if (c.program_clock) {
        ASSERT_EQ(tx.Idt6965_Iic_SetMask(kClockSynth, kPixelClockHz, false), 0);
    }
    // This is the reset word that the pixel clock change sets and clears. It is set here directly,
    // after the synthesiser is programmed, and never released.
    if (c.hold_clock_reset) board.poke<uint32_t>(kAvSettings + 0x24, 1);
    EXPECT_EQ(tx.lt8618SetVideoFormat(5, true, 0), c.expected);
    // The measured sizes are only compared after a success; a failed case makes no statement about
    // what these fields hold.
    if (c.expected == 1) {
        EXPECT_EQ(tx.v_act_cal, 1080);
        EXPECT_EQ(tx.h_tal_cal, 1924);
    }
}

// Forcing 82:8d and 82:8e to 0x07, 0x80 makes the chip report 1920, which is refused because this
// format is accepted at 1924. A single unreadable measurement register is enough to fail the
// check, as is a transmitter that does not answer.
INSTANTIATE_TEST_SUITE_P(
    Cases, TransmitterMeasurement,
    ::testing::Values(MeasureCase{"clock_running", true, false, "", 1},
                      MeasureCase{"clock_never_programmed", false, false, "", 0},
                      MeasureCase{"clock_held_in_reset", true, true, "", 0},
                      MeasureCase{"width_measured_1920", true, false,
                                  "force 1 0x39 82:8d 07\nforce 1 0x39 82:8e 80\n", 0},
                      MeasureCase{"measurement_unreadable", true, false, "fail 1 0x39 82:8c read\n",
                                  0},
                      MeasureCase{"transmitter_absent", true, false, "absent 1 0x39\n", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The second output's transmitter is fed by the second timing generator.
TEST(TransmitterOutputs, EachTransmitterMeasuresItsOwnGenerator) {
    Board board;
    lt8618 tx1(kGenerator1, "/dev/i2c-1", kTransmitter1);
    lt8618 tx2(kGenerator2, "/dev/i2c-1", kTransmitter2);
    tx1.llt8618Init(board.mem_fd());
    tx2.llt8618Init(board.mem_fd());
    ASSERT_EQ(tx1.Idt6965_Iic_SetMask(kClockSynth, kPixelClockHz, false), 0);
    // Counts the entries of the process's descriptor directory. The iterator holds a descriptor of
    // its own while counting, but it does so on both calls, so the comparison still holds.
    const auto open_descriptors = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
    };
    // Taken after both generators are mapped, so that only descriptors left open by the format
    // call can change the count.
    const auto descriptors_before = open_descriptors();
    EXPECT_EQ(tx2.lt8618SetVideoFormat(7, true, 1), 1);
    EXPECT_EQ(open_descriptors(), descriptors_before);  // the bus is closed after every access
    EXPECT_EQ(tx2.v_act_cal, 720);
    EXPECT_EQ(tx2.h_tal_cal, 1284);
    // The generator counts in 148.5 MHz clocks: 3300 per line times 750 lines times 60 frames is
    // 148.5 million a second.
    EXPECT_EQ(board.peek<uint16_t>(kGenerator2), 3300);
    EXPECT_EQ(board.peek<uint16_t>(kGenerator1), 0);
    // -1 stands for a register that was never written, which no byte value can be confused with.
    EXPECT_EQ(board.tx_reg(kTransmitter1, "84:47"), -1);
    EXPECT_EQ(board.tx_reg(kTransmitter2, "84:47"), 4);
}

}  // namespace
