// Input phase choice and PLL lock of the transmitter, against the chip model:
// which phases sample the input cleanly, what the phase detector reads, and
// what the lock status registers say.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board_fixture.h"
#include "dual/hw/lt8618.h"

namespace {

using namespace board_test;

// The writes to the phase register after the last scan over phases 0-9: the
// phase the driver settles on.
std::vector<uint8_t> writes_after_last_scan(const std::vector<uint8_t>& writes) {
    // Walks backwards so that the first match is the latest scan; start-- tests before
    // decrementing, which keeps the unsigned index from wrapping. Positions with fewer than ten
    // writes left are skipped. For 0x60 to 0x69 followed by 0x62, the match is at 0 and the result
    // is {0x62}.
    for (size_t start = writes.size(); start-- > 0;) {
        if (start + 10 > writes.size()) continue;
        bool scan = true;
        for (size_t p = 0; p < 10; ++p) scan = scan && writes[start + p] == 0x60 + p;
        if (scan) return {writes.begin() + static_cast<long>(start) + 10, writes.end()};
    }
    // An empty result also means that the driver wrote no phase after its scan, so a missing scan
    // has to be flagged as a separate failure.
    ADD_FAILURE() << "no phase scan";
    return {};
}

// A board with the transmitter ready for a format. The control text goes in first so that the
// faults and silicon type apply from the first access, and the clock is set because the PLL cannot
// lock without it. EXPECT is used since ASSERT returns a value-less return, which constructors do
// not allow.
struct Transmitter {
    explicit Transmitter(const std::string& control) {
        board.control(control);
        tx.llt8618Init(board.mem_fd());
        EXPECT_EQ(tx.Idt6965_Iic_SetMask(kClockSynth, kPixelClockHz, false), 0);
    }
    ~Transmitter() { tx.lt8618Deint(); }
    // Declared before the driver, so the simulated board is built first and outlives it.
    Board board;
    lt8618 tx{kGenerator1, "/dev/i2c-1", kTransmitter1};
};

struct PhaseCase {
    const char* name;
    const char* clean_phases;
    const char* zero_phases;  // where the phase detector reads 0
    // The phase register writes expected after the last scan; empty when the driver picks none and
    // the scan's final value, 0x69, stays in the register.
    std::vector<uint8_t> settled;
    int result;
};

void PrintTo(const PhaseCase& c, std::ostream* os) { *os << c.name; }

class OlderSiliconPhase : public ::testing::TestWithParam<PhaseCase> {};

TEST_P(OlderSiliconPhase, SettlesOnTheMiddleOfTheLongestCleanRun) {
    const PhaseCase& c = GetParam();
    Transmitter t(std::string("silicon 1 0x39 u2\nphases 1 0x39 ") + c.clean_phases +
                  "\nphase-zero 1 0x39 " + c.zero_phases + "\n");
    EXPECT_EQ(t.tx.lt8618SetVideoFormat(5, true, 0), c.result);
    EXPECT_EQ(writes_after_last_scan(t.board.writes_to(kTransmitter1, "81:27")), c.settled);
}

// The settled phase is the run's start plus half its length, modulo ten. Phases 1-3 give 1 + 1 =
// 2; 8, 9, 0, 1 form one run of four and give 8 + 2 = 10, which is phase 0. In the tie, 6-7 and
// the wrapped 9-0 are both two long, and the run met first gives 7. With four separate runs
// nothing is chosen, and phase 9, left by the scan, is not clean, so the result is 0.
INSTANTIATE_TEST_SUITE_P(
    PassingPhaseSets, OlderSiliconPhase,
    ::testing::Values(PhaseCase{"one_run", "1-3", "1-3", {0x62}, 1},
                      PhaseCase{"wrap_around_joins_runs", "0,1,8,9", "0,1,8,9", {0x60}, 1},
                      PhaseCase{"tie_first_run_wins", "0,6,7,9", "0,6,7,9", {0x67}, 1},
                      PhaseCase{"four_runs_leave_the_last_scanned", "0,2,4,6", "0,2,4,6", {}, 0},
                      PhaseCase{"none_pass", "none", "none", {}, 0},
                      PhaseCase{"all_pass_take_the_prescan", "all", "3-9", {0x65, 0x68}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// No silicon type is set here, and the driver then takes the newer path: it still scans, but the
// phase detector's readings, none or all zero, do not alter its choice.
TEST(NewerSiliconPhase, AlwaysSettlesOnPhaseTwoAfterItsScan) {
    for (const char* zero_phases : {"none", "all"}) {
        Transmitter t(std::string("phase-zero 1 0x39 ") + zero_phases + "\n");
        EXPECT_EQ(t.tx.lt8618SetVideoFormat(5, true, 0), 1);
        EXPECT_EQ(writes_after_last_scan(t.board.writes_to(kTransmitter1, "81:27")),
                  std::vector<uint8_t>{0x62});
    }
    // Phase 2 is taken even where it samples badly.
    Transmitter t("phases 1 0x39 5-9\n");
    // Phase 2 lies outside the clean range 5-9, so the check fails and the call returns 0 while
    // the phase stays selected.
    EXPECT_EQ(t.tx.lt8618SetVideoFormat(5, true, 0), 0);
    EXPECT_EQ(t.board.tx_reg(kTransmitter1, "81:27"), 0x62);
}

struct LockCase {
    const char* name;
    const char* control;
    unsigned clock_hz;
    // How many of the five passes report a lock; the rest each cause a PLL reset.
    int locked_passes;
};

void PrintTo(const LockCase& c, std::ostream* os) { *os << c.name; }

class PllLock : public ::testing::TestWithParam<LockCase> {};

// Counts occurrences, stepping one character at a time so that overlapping matches count too. It
// also serves for register writes, once their bytes are copied into a string.
int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST_P(PllLock, FivePassesResettingThePllWhileUnlocked) {
    const LockCase& c = GetParam();
    Board board;
    board.control(c.control);
    lt8618 tx(kGenerator1, "/dev/i2c-1", kTransmitter1);
    tx.llt8618Init(board.mem_fd());
    ASSERT_EQ(tx.Idt6965_Iic_SetMask(kClockSynth, c.clock_hz, false), 0);

    testing::internal::CaptureStdout();
    tx.lt8618SetVideoFormat(5, true, 0);
    std::fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(count(out, "TXPLL Lock\n"), c.locked_passes);
    // One reset in the set-up, one more after every unlocked pass.
    const auto resets = board.writes_to(kTransmitter1, "80:16");
    // With five locked passes 0xF1 appears once, with none six times.
    EXPECT_EQ(count(std::string(resets.begin(), resets.end()), "\xF1"), 1 + 5 - c.locked_passes);
    // The count of 0xE3 is five whether the PLL locks or not, so it does not depend on the lock
    // result.
    EXPECT_EQ(count(std::string(resets.begin(), resets.end()), "\xE3"), 5);
    tx.lt8618Deint();
}

// The pairs 1f/20 and fe/ff pin both ends of the accepted calibration range: 0x20 and 0xFE lock,
// their outer neighbours do not. Forcing 82:15 to 0x7F clears only its top bit, which is enough to
// lose the lock. A good calibration value alone does not count either: 82:eb must also report that
// it is done.
INSTANTIATE_TEST_SUITE_P(
    Cases, PllLock,
    ::testing::Values(
        LockCase{"locks", "", kPixelClockHz, 5},
        // 37.125 MHz reaches the transmitter: its PLL is set for the wrong band.
        LockCase{"clock_in_another_band", "", kPixelClockHz / 2, 0},
        LockCase{"calibration_ff_is_not_locked", "force 1 0x39 82:ea ff\n", kPixelClockHz, 0},
        LockCase{"calibration_20_is_locked", "force 1 0x39 82:ea 20\n", kPixelClockHz, 5},
        LockCase{"calibration_fe_is_locked", "force 1 0x39 82:ea fe\n", kPixelClockHz, 5},
        LockCase{"calibration_1f_is_not_locked", "force 1 0x39 82:ea 1f\n", kPixelClockHz, 0},
        LockCase{"lock_flag_clear", "force 1 0x39 82:15 7f\n", kPixelClockHz, 0},
        LockCase{"calibration_not_done", "force 1 0x39 82:eb 00\n", kPixelClockHz, 0},
        // A failed read counts as 0xFF, outside the calibration range.
        LockCase{"calibration_unreadable", "fail 1 0x39 82:ea read\n", kPixelClockHz, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
