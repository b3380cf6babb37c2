// The 4K board around the output: the HDMI output settings file applied to the
// codec and the output select, and the clock synthesiser set up once per boot.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "board_fixture.h"
#include "lumo/src/hw/lt8618.h"
#include "uhd_board_map.h"

namespace {

using namespace board_test;

using lumo_test::kLedPwm;
using lumo_test::kOutputSelect;
using lumo_test::kTimingGen;
constexpr uint8_t kCodec = 0x18;
using lumo_test::kMarker;

// Looks up a key such as "00:0f" among the codec's registers on bus 0. A key that is not there
// gives -1, which no register byte can equal, so the comparison fails instead of passing by
// chance.
int codec_reg(const std::string& key) {
    const auto regs = chips::i2c_sim::registers(0, kCodec);
    const auto it = regs.find(key);
    return it == regs.end() ? -1 : it->second;
}

// Expected values follow from the file's percentages: an input of 50 gives 50 * 1.2 = 60, an
// output of 75 gives (75 - 100) * -1.28 = 32. Huge numbers stop at a million either way and keep
// their low byte, so 1200000 becomes 128. Fields count by position, as the cases with keys a to f
// show, and a file with a single field leaves the defaults.
struct SettingsCase {
    const char* name;
    const char* file;  // nullptr: no file
    int adc_gain, dac_volume;
    uint32_t output_select;
    bool rgb, glow;
    int capture_mode;
};

void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }

class HdmiSettings : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(HdmiSettings, AppliedToCodecSelectAndOutput) {
    const SettingsCase& c = GetParam();
    Board board;
    if (c.file != nullptr) board.root().write("/etc/quillon-vd-hdmi1-settings.json", c.file);
    lt8618 tx(kOutputSelect, kLedPwm, kTimingGen, "/dev/i2c-1");
    tx.init_lt8618_config(board.mem_fd());
    // Both variables start at values the case does not expect, so the checks pass only if
    // get_webUI really stores into them.
    bool glow = !c.glow;
    int mode = -1;
    tx.get_webUI(glow, mode);
    // Gain and volume each go to a pair of registers, and both of a pair must hold the same value.
    for (const char* reg : {"00:0f", "00:10"}) EXPECT_EQ(codec_reg(reg), c.adc_gain) << reg;
    for (const char* reg : {"00:2b", "00:2c"}) EXPECT_EQ(codec_reg(reg), c.dac_volume) << reg;
    EXPECT_EQ(board.peek<uint32_t>(kOutputSelect), c.output_select);
    // The select is one 32-bit word. A wider write of all ones, as in all_set, would spill into
    // this neighbour.
    EXPECT_EQ(board.peek<uint32_t>(kOutputSelect + 4), 0u);
    EXPECT_EQ(tx.out_rgb, c.rgb);
    EXPECT_EQ(glow, c.glow);
    EXPECT_EQ(mode, c.capture_mode);
    tx.deinit_lt8618_config();
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Files, HdmiSettings,
    ::testing::Values(
        SettingsCase{"missing", nullptr, 0, 128, 0, true, true, 2},
        SettingsCase{"empty", "", 0, 128, 0, true, true, 2},
        SettingsCase{
            "all_set",
            R"({"ajin":"50","ajout":"75","ajoutsel":"ajoutseld","ss":"delfbd","glmode":"0","cs":"yuv"})",
            60, 32, 0xFFFFFFFF, false, false, 1},
        SettingsCase{"black_screen_led_on_rgb",
                     R"({"a":"100","b":"0","c":"ajoutsel","d":"delfbf","e":"1","f":"rgb"})", 120,
                     128, 0, true, true, 0},
        // Values are compared whole: a longer word selects nothing.
        SettingsCase{
            "values_cut_to_49",
            R"({"a":"10","b":"100","c":"ajoutseldajoutseldajoutseldajoutseldajoutseldajoutseld","d":"x","e":"1","f":"yuvyuvyuvyuvyuvyuvyuvyuvyuvyuvyuvyuvyuvyuvyuvyuvyuvyuvyuv"})",
            12, 0, 0, true, true, 2},
        SettingsCase{"too_few_separators", R"({"ajin":"50"})", 0, 128, 0, true, true, 2},
        SettingsCase{
            "huge_number",
            R"({"a":"99999999999999999999999","b":"-99999999999","c":"","d":"","e":"","f":""})",
            static_cast<uint8_t>(static_cast<int>(1000000 * 1.2)),
            static_cast<uint8_t>(static_cast<int>((-1000000 - 100) * -1.28)), 0, true, true, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// The synthesiser is set up when the marker is missing or empty, and not when
// it holds a byte; the marker is written only after a set-up that worked.
struct MarkerCase {
    const char* name;
    const char* marker;  // nullptr: none
    // Faults for the simulated bus: "absent 1 0x6a" takes the device off bus 1, "fail 1 0x6a 2d
    // write" fails writes to one register, and an empty text adds no fault.
    const char* control;
    int programmed;   // 1 the output runs at 148.5/1.001 MHz, 0 it does not run, -1 either
    int marker_size;  // after the start; -1: no marker
};

void PrintTo(const MarkerCase& c, std::ostream* os) { *os << c.name; }

class ClockMarker : public ::testing::TestWithParam<MarkerCase> {};

// Faults and marker must be in place before the init call, which decides on the set-up. Clock and
// marker are read after the deinit call, so they must outlast it.
TEST_P(ClockMarker, SynthesiserSetUpOncePerBoot) {
    const MarkerCase& c = GetParam();
    Board board;
    board.control(c.control);
    if (c.marker != nullptr) board.root().write(kMarker, c.marker);
    lt8618 tx(kOutputSelect, kLedPwm, kTimingGen, "/dev/i2c-1");
    tx.init_lt8618_config(board.mem_fd());
    tx.deinit_lt8618_config();
    const double hz = chips::i2c_sim::clock_synth_output_hz(1, kClockSynth);
    if (c.programmed == 1) {
        // The target is about 148351648 Hz. A plain 148.5 MHz lies some 148000 Hz away, so the
        // tolerance of 100 Hz tells the two apart.
        EXPECT_NEAR(hz, 148500000.0 / 1.001, 100.0);
    } else if (c.programmed == 0) {
        EXPECT_EQ(hz, 0.0);
    }
    std::error_code ec;
    // With an error code, a missing marker sets ec instead of throwing, and the size returned is
    // the largest uintmax_t, which matches no expected size.
    const auto size = std::filesystem::file_size(board.root().path(kMarker), ec);
    if (c.marker_size < 0) {
        EXPECT_TRUE(ec) << "marker left behind";
    } else {
        EXPECT_EQ(size, static_cast<uintmax_t>(c.marker_size));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClockMarker,
    ::testing::Values(MarkerCase{"missing", nullptr, "", 1, 20}, MarkerCase{"empty", "", "", 1, 20},
                      MarkerCase{"one_byte", "x", "", 0, 1},
                      MarkerCase{"synthesiser_absent", nullptr, "absent 1 0x6a\n", 0, -1},
                      MarkerCase{"synthesiser_register_fails", nullptr, "fail 1 0x6a 2d write\n",
                                 -1, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ClockMarkerFile, ALinkInItsPlaceIsReplacedNotFollowed) {
    Board board;
    const std::string victim = board.root().path("/etc/victim");
    // The target is empty, so the marker seen through the link counts as empty too and the set-up
    // goes on to write it.
    board.root().write("/etc/victim", "");
    ASSERT_EQ(::symlink(victim.c_str(), board.root().path(kMarker).c_str()), 0);
    lt8618 tx(kOutputSelect, kLedPwm, kTimingGen, "/dev/i2c-1");
    tx.init_lt8618_config(board.mem_fd());
    tx.deinit_lt8618_config();
    EXPECT_EQ(std::filesystem::file_size(victim), 0u);
    // is_symlink looks at the link itself, whereas file_size follows it, so the size alone could
    // not show that a regular file took its place.
    EXPECT_FALSE(std::filesystem::is_symlink(board.root().path(kMarker)));
    EXPECT_EQ(std::filesystem::file_size(board.root().path(kMarker)), 20u);
}

}  // namespace
