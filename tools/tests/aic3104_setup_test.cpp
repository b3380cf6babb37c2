// aic3104-setup as a process against the codec model on the simulated bus 0:
// its bus transactions, register state, printed lines and exit status.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "chips/i2c_sim.h"
#include "codec_log.h"
#include "testing/temp_root.h"
#include "tool_run.h"

namespace {

using tools_test::kBus;
using tools_test::kCodec;

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

constexpr const char* kSetupTool = "tools/aic3104-setup";

// The transactions of a complete set-up on a codec that comes up on page 0.
const std::vector<std::string> kSetupTransactions = {
    "W 00:00 00 ok",  // page 0 selected: the codec's page is not known yet
    "W 00:01 80 ok",  // software reset
    "R 00:01 00 ok", "R 00:08 00 ok", "R 00:09 00 ok", "W 00:08 f0 ok",
    "R 00:08 f0 ok",                                    // step 1 and its read-back
    "W 00:09 23 ok", "R 00:09 23 ok",                   // step 2 and its read-back
    "W 00:0a 00 ok", "R 00:66 02 ok", "W 00:66 02 ok",  // PLL clock input from MCLK
    "R 00:66 02 ok", "W 00:66 02 ok",                   // clock divider input from MCLK
    "W 00:12 f0 ok", "W 00:16 7c ok", "W 00:10 50 ok", "W 00:11 0f ok",
    "W 00:13 7c ok", "W 00:0f 50 ok",
    "W 00:19 80 ok",                   // microphone bias 2.5 V
    "R 00:07 00 ok", "W 00:07 00 ok",  // 48 kHz reference
    "W 00:07 0a ok", "W 00:29 a0 ok", "W 00:2b 00 ok", "W 00:2c 00 ok",
    "W 00:0e 80 ok", "W 00:25 e0 ok", "W 00:26 10 ok", "W 00:2f 00 ok",
    "W 00:40 00 ok", "W 00:41 0d ok", "W 00:33 0d ok", "R 00:10 50 ok",
    "R 00:2b 00 ok",  // the two volume lines
};

// The register state a complete set-up leaves.
const std::map<std::string, uint8_t> kProgrammed = {
    {"00:07", 0x0a}, {"00:08", 0xf0}, {"00:09", 0x23}, {"00:0a", 0x00}, {"00:0e", 0x80},
    {"00:0f", 0x50}, {"00:10", 0x50}, {"00:11", 0x0f}, {"00:12", 0xf0}, {"00:13", 0x7c},
    {"00:16", 0x7c}, {"00:19", 0x80}, {"00:25", 0xe0}, {"00:26", 0x10}, {"00:29", 0xa0},
    {"00:2b", 0x00}, {"00:2c", 0x00}, {"00:2f", 0x00}, {"00:33", 0x0d}, {"00:40", 0x00},
    {"00:41", 0x0d}, {"00:66", 0x02},
};

// The tool runs as a process of its own, so a test arranges the simulated bus with control text
// before run_tool and looks at the registers and the transaction log afterwards.
class Aic3104Setup : public ::testing::Test {
  protected:
    // One text may hold several commands, one per line, as the case with both a page and a fail
    // command does.
    void control(const std::string& text) { root_.write("/dev/i2c-sim/control", text); }
    std::map<std::string, uint8_t> registers() const {
        return chips::i2c_sim::registers(kBus, kCodec);
    }

    testing_support::TempRoot root_;
};

TEST_F(Aic3104Setup, ProgramsTheCodecWithTheSequenceInOrder) {
    // Left over from an earlier user: the reset clears it.
    root_.write("/dev/i2c-sim/bus0-0x18.regs", "00:2a 55\n00:07 ff\n");

    const tools_test::ToolRun run = tools_test::run_tool(kSetupTool);

    EXPECT_EQ(run.exit_status, 0);
    // Compares order and count as well as content, so an extra, missing or swapped bus access
    // fails the test.
    EXPECT_THAT(tools_test::codec_transactions(), ElementsAreArray(kSetupTransactions));
    // The maps must match exactly. Register 00:2a was seeded with 55 and has no entry in
    // kProgrammed, so it passes only if the reset removed it.
    EXPECT_EQ(registers(), kProgrammed);
    // Patterns cover the lines whose numbers vary from run to run; the others must match
    // literally. Register lines are in hexadecimal but volumes in decimal, which is why the gain
    // 0x50 appears as 80.
    const std::vector<::testing::Matcher<std::string>> printed = {
        MatchesRegex(R"(\[I2C\]: New I2C device registered [0-9]+ - 0x18)"),
        MatchesRegex("I2C device opening ok [0-9]+"),
        MatchesRegex("codec is -?[0-9]+, cfg is -?[0-9]+"),
        "[ti3104]: reg 0x1 is 0",
        "[ti3104]: reg 8 is 0",
        "[ti3104]: reg 9 is 0",
        "[ti3104]: reg 8 is f0",
        "[ti3104]: reg 9 is 23",
        "[ti3104]: L2 initialization done successfully-speaker volume lower",
        "[ti3104]: RADC volume is 80",
        "[ti3104]: DAC volume is 0",
    };
    EXPECT_THAT(run.lines, ElementsAreArray(printed));
}

TEST_F(Aic3104Setup, RegisterSevenEndsStraightWhateverItReadsBeforehand) {
    // Every read of register 7 now gives ff. With its usual 00, clearing bit 7 would write 00 and
    // could not show that the other bits are preserved.
    control("force 0 0x18 00:07 ff\n");

    const tools_test::ToolRun run = tools_test::run_tool(kSetupTool);

    EXPECT_EQ(run.exit_status, 0);
    const auto log = tools_test::codec_transactions();
    const auto reference = std::find(log.begin(), log.end(), "R 00:07 ff ok");
    // Stops here when the read is absent, since the next lines step past the iterator.
    ASSERT_NE(reference, log.end());
    EXPECT_EQ(*(reference + 1), "W 00:07 7f ok");  // only bit 7 cleared
    // The step after the masked write replaces the whole register, so none of the bits that were
    // read survive.
    EXPECT_EQ(*(reference + 2), "W 00:07 0a ok");
    EXPECT_EQ(registers().at("00:07"), 0x0a);
}

TEST_F(Aic3104Setup, ACodecLeftOnPageOneIsBroughtBackBeforeTheReset) {
    control("page 0 0x18 1\n");

    const tools_test::ToolRun run = tools_test::run_tool(kSetupTool);

    EXPECT_EQ(run.exit_status, 0);
    std::vector<std::string> expected = kSetupTransactions;
    // Only the first entry differs. The tool does not know the page at the start and selects page
    // 0 in either case; from then on the codec is on page 0 and the usual sequence follows.
    expected.front() = "W 01:00 00 ok";  // logged under the page it left
    EXPECT_THAT(tools_test::codec_transactions(), ElementsAreArray(expected));
    EXPECT_EQ(registers(), kProgrammed);
}

// How a failure shows: the exit status (the failing result cut to 8 bits), the
// last line printed, and how far the codec was programmed.
struct SetupFailure {
    // Becomes part of the generated test name, so it must be unique and made of letters and
    // digits.
    const char* name;
    const char* control;
    int exit_status;
    const char* last_line;
    std::vector<std::string> transactions;  // the run's transactions, in full
};
// GoogleTest finds this function by argument type and then shows a failing case by its name
// instead of its raw bytes.
void PrintTo(const SetupFailure& c, std::ostream* os) { *os << c.name; }

// Builds the log of a run that breaks off: the normal transactions before the first one equal to
// last, then tail. "R 00:66 02 ok" occurs twice, and the copy stops at the first, right after "W
// 00:0a 00 ok". If nothing equals last, the full sequence is copied.
std::vector<std::string> setup_up_to(const std::string& last, std::vector<std::string> tail) {
    std::vector<std::string> out;
    for (const std::string& t : kSetupTransactions) {
        if (t == last) break;
        out.push_back(t);
    }
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

class Aic3104SetupFailure : public Aic3104Setup,
                            public ::testing::WithParamInterface<SetupFailure> {};

TEST_P(Aic3104SetupFailure, StopsWithTheFailingResult) {
    const SetupFailure& c = GetParam();
    control(c.control);

    const tools_test::ToolRun run = tools_test::run_tool(kSetupTool);

    EXPECT_EQ(run.exit_status, c.exit_status);
    // back() on an empty vector is undefined, so the test must end here when nothing was printed.
    ASSERT_FALSE(run.lines.empty());
    EXPECT_EQ(run.lines.back(), c.last_line);
    EXPECT_THAT(tools_test::codec_transactions(), ElementsAreArray(c.transactions));
    // Searches all lines, because a success message followed by another line would escape the
    // check of the last one.
    EXPECT_THAT(run.lines, ::testing::Not(::testing::Contains(HasSubstr("done successfully"))));
}

// An exit status keeps the low 8 bits of the result: on Linux -EIO is -5 and gives 251, -ENXIO is
// -6 and gives 250. A plain -1 gives the 255 of the NoBus case.
const int kEio = -EIO & 0xFF, kEnxio = -ENXIO & 0xFF;

// The logs show how far each failure lets the tool go. Without a bus the binding fails and no
// transaction happens. Without a codec the reset and the three read-backs each try the page
// selection anew, since a failed one is not remembered, which makes four attempts. When only the
// reset write fails, page 0 is already selected, so the three read-backs reach their registers.
INSTANTIATE_TEST_SUITE_P(
    Injected, Aic3104SetupFailure,
    ::testing::Values(
        SetupFailure{"NoBus", "absent 0\n", 255, "I2C device opening error", {}},
        SetupFailure{"NoCodec",
                     "absent 0 0x18\n",
                     kEnxio,
                     "[ti3104]: reset error",
                     {"W -- -- ENXIO", "W -- -- ENXIO", "W -- -- ENXIO", "W -- -- ENXIO"}},
        SetupFailure{
            "ResetWriteFails",
            "fail 0 0x18 00:01 write\n",
            kEio,
            "[ti3104]: reset error",
            {"W 00:00 00 ok", "W 00:01 80 EIO", "R 00:01 00 ok", "R 00:08 00 ok", "R 00:09 00 ok"}},
        SetupFailure{"ClockRegisterReadFailsMidSequence", "fail 0 0x18 00:66 read\n", kEio,
                     "[ti3104]: reg 9 is 23", setup_up_to("R 00:66 02 ok", {"R 00:66 -- EIO"})},
        SetupFailure{"LastStepFails", "fail 0 0x18 00:33 write\n", kEio, "[ti3104]: reg 9 is 23",
                     setup_up_to("W 00:33 0d ok", {"W 00:33 0d EIO"})},
        SetupFailure{"PageSelectFailsOnACodecLeftOnPageOne",
                     "page 0 0x18 1\nfail 0 0x18 01:00 write\n",
                     kEio,
                     "[ti3104]: reset error",
                     // Nothing reaches page 1: every access stops at its page selection.
                     {"W 01:00 00 EIO", "W 01:00 00 EIO", "W 01:00 00 EIO", "W 01:00 00 EIO"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Aic3104Setup, AFailedStepLeavesTheLaterRegistersAtTheirResetValues) {
    control("fail 0 0x18 00:66 read\n");
    ASSERT_EQ(tools_test::run_tool(kSetupTool).exit_status, kEio);

    // The masked write of 00:66 gives up when its read fails, so that register has no entry here,
    // nor has anything programmed after it.
    const std::map<std::string, uint8_t> written = {
        {"00:08", 0xf0}, {"00:09", 0x23}, {"00:0a", 0x00}};
    EXPECT_EQ(registers(), written);
}

TEST_F(Aic3104Setup, ACodecThatDoesNotAnswerReadsBackAllOnes) {
    // Binding the address needs no answer from the codec, so its absence first shows at the reset.
    control("absent 0 0x18\n");

    const tools_test::ToolRun run = tools_test::run_tool(kSetupTool);

    // Looks at the last four lines only, leaving out those printed while binding.
    EXPECT_THAT(std::vector<std::string>(run.lines.end() - 4, run.lines.end()),
                ElementsAreArray({"[ti3104]: reg 0x1 is ff", "[ti3104]: reg 8 is ff",
                                  "[ti3104]: reg 9 is ff", "[ti3104]: reset error"}));
}

}  // namespace
