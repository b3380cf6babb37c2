// Choice of the transmitter's input sampling phase: a fixed phase after a scan
// on U3 silicon, a measured one on U2 silicon.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "common/lt8618/lt8618_programme.h"
#include "common/lt8618/lt8618_regs.h"
#include "common/lt8618/video_timing.h"

using namespace std::chrono_literals;
using namespace video_timing;
using namespace lt8618_regs;

namespace {

constexpr int kPhases = 10;
constexpr int kU3Phase = 2;
constexpr int kMeasureTolerance = 4;
// What the measurement logic needs before it measures a phase.
constexpr uint8_t kPhaseMeasureStart = 0x42;

constexpr lt8618_reg kDetectSdr[] = {
    {kPhaseDetect, kPhaseDetectSdrArm},  // detector armed
    {kPhaseDetect, kPhaseDetectSdrRun},  // and started
};
constexpr lt8618_reg kDetectDdr[] = {
    {kPhaseDetect, kPhaseDetectDdrArm},  // detector armed for a double-data-rate input
    {kPhaseDetect, kPhaseDetectDdrRun},  // and started
};

// The video logic reset around a new phase, in two halves with a wait between.
constexpr lt8618_reg kPhaseResetAssert[] = {
    {kLogicReset, kLogicResetAssert},      // TTL video process into reset
    {kTxLogicReset, kTxLogicResetAssert},  // transmit logic into reset
};
constexpr lt8618_reg kPhaseResetRelease[] = {
    {kTxLogicReset, kTxLogicResetRelease},  // transmit logic out of reset
    {kLogicReset, kLogicResetRelease},      // TTL video process out of reset
};

struct phase_run {
    int start;
    int length;
};

// Runs of consecutive passing phases, in order of their first phase.
std::vector<phase_run> passing_runs(const bool (&passes)[kPhases]) {
    std::vector<phase_run> runs;
    for (int p = 0; p < kPhases; ++p) {
        if (!passes[p]) continue;
        if (p > 0 && passes[p - 1])
            ++runs.back().length;
        else
            runs.push_back({p, 1});
    }
    return runs;
}

}  // namespace

void lt8618_programme::write_phase(int phase) {
    write_reg(kPhase, static_cast<uint8_t>(kPhaseBase + phase));
}

void lt8618_programme::strobe_phase_detector() { write_regs(Use_DDRCLK ? kDetectDdr : kDetectSdr); }

void lt8618_programme::LT8618SX_Phase() {
    write_reg(kLogicReset, kLogicResetAssert);
    std::this_thread::sleep_for(5ms);
    write_reg(kLogicReset, kLogicResetRelease);
    std::this_thread::sleep_for(50ms);
    select_bank(kBankAnalog);
    for (int p = 0; p < kPhases; ++p) {
        write_phase(p);
        strobe_phase_detector();
        std::this_thread::sleep_for(50ms);
        read_reg(kPhaseDetectResult);
    }
    write_phase(kU3Phase);
}

uint8_t lt8618_programme::LT8618SXB_Phase() {
    int found = 0;
    bool previous_zero = false;
    for (int p = 0; p < kPhases; ++p) {
        select_bank(kBankAnalog);
        write_phase(p);
        strobe_phase_detector();
        const bool zero = read_reg(kPhaseDetectResult) == 0;
        // The phase where the last run of zero readings begins.
        if (zero && !previous_zero) found = p;
        previous_zero = zero;
    }
    select_bank(kBankAnalog);
    write_phase(found);
    return static_cast<uint8_t>(found);
}

bool lt8618_programme::phase_measures_format() {
    const measured_timing measured = read_measurement();
    std::printf("H_TOTAL = %d\n", measured.h_total);
    std::printf("V_ACT = %d\n", measured.v_active);
    std::printf("H_ACT = %d\n", measured.h_active);
    const int32_t* row = Format_Timing[Resolution_Num];
    const int tolerance =
        Resolution_Num == _4K30_ || Resolution_Num == _4K25_ ? 0 : kMeasureTolerance;
    auto near = [tolerance](int measured, int expected) {
        return std::abs(measured - expected) <= tolerance;
    };
    return near(measured.v_active, row[V_act]) && near(measured.h_active, row[H_act]) &&
           near(measured.h_total, row[H_tol]);
}

bool lt8618_programme::LT8618SXB_Phase_config() {
    const int prescan = LT8618SXB_Phase();
    bool passes[kPhases] = {};
    for (int p = 0; p < kPhases; ++p) {
        std::this_thread::sleep_for(10ms);
        write_phase(p);
        write_regs(kPhaseResetAssert);
        std::this_thread::sleep_for(5ms);
        write_regs(kPhaseResetRelease);
        std::this_thread::sleep_for(80ms);
        write_reg(kPhaseMeasureCtrl, kPhaseMeasureStart);
        passes[p] = phase_measures_format();
    }

    std::vector<phase_run> runs = passing_runs(passes);
    if (runs.empty() || runs.size() > 3) return false;
    // Phases wrap around: a run ending at 9 continues with one starting at 0.
    if (runs.size() >= 2 && passes[0] && passes[kPhases - 1]) {
        runs.back().length += runs.front().length;
        runs.erase(runs.begin());
    }
    phase_run best = runs.front();
    for (const phase_run& run : runs)
        if (run.length > best.length) best = run;
    select_bank(kBankAnalog);
    write_phase((best.start + best.length / 2) % kPhases);
    if (best.length == kPhases) write_phase((prescan + kPhases / 2) % kPhases);
    return false;
}
