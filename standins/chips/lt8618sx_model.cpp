#include "chips/lt8618sx_model.h"

#include <sstream>

#include "chips/board_wiring.h"
#include "platform/physmem_sim.h"

namespace chips {
namespace {

constexpr uint8_t kBankSelect = 0xFF;
constexpr uint8_t kPowerOnBank = 0x80;
constexpr uint8_t kDdcBank = 0x85;
constexpr uint8_t kChipId[3] = {0x17, 0x02, 0xE2};  // byte 2 is 0xE1 on U2 silicon
constexpr uint8_t kChipIdU2Last = 0xE1;

// 80:16, TX PLL control: bit 1 releases the PLL from reset (it tries to lock
// then); bit 4 rising restarts the lock detector (a PLL whose clock has changed
// or stopped since it locked drops its lock then).
constexpr uint8_t kPllControl = 0x16;
constexpr uint8_t kPllRun = 0x02;
constexpr uint8_t kLockDetectorRun = 0x10;
// 81:2D, TX PLL band: the values the chip needs for input clocks up to 50 MHz,
// up to 100 MHz, and above.
constexpr uint8_t kPllBandReg = 0x2D;
constexpr uint8_t kPllBandValues[3] = {0xAA, 0x99, 0x88};
// 81:27, input sampling phase, written as 0x60 + phase.
constexpr uint8_t kPhaseReg = 0x27;
// 81:50, phase detector.
constexpr uint8_t kPhaseDetectReg = 0x50;
// 82:4F bit 7: the input clock carries double data rate.
constexpr uint8_t kInputModeReg = 0x4F;
constexpr uint8_t kInputDdr = 0x80;
// 82:15, 82:EA, 82:EB: PLL lock status as the drivers poll it.
constexpr uint8_t kLockFlagReg = 0x15, kLockCalReg = 0xEA, kLockCalDoneReg = 0xEB;

// Where the transmitter reports each measured value (high byte first for two
// bytes). The second set counts the active width four pixels long.
struct MeasureReg {
    uint8_t reg;
    int Lt8618sxModel::Picture::*field;
    uint8_t bytes;
    int bias;
};
using P = Lt8618sxModel::Picture;
constexpr MeasureReg kMeasureRegs[] = {
    {0x71, &P::v_sync, 1, 0},  {0x72, &P::h_sync, 2, 0},  {0x74, &P::v_bp, 1, 0},
    {0x75, &P::v_fp, 1, 0},    {0x76, &P::h_bp, 2, 0},    {0x78, &P::h_fp, 2, 0},
    {0x7A, &P::v_total, 2, 0}, {0x7C, &P::h_total, 2, 0}, {0x7E, &P::v_act, 2, 0},
    {0x80, &P::h_act, 2, 0},   {0x8B, &P::v_act, 2, 0},   {0x8D, &P::h_act, 2, 4},
    {0x8F, &P::h_total, 2, 0},
};

// Sampling at a bad phase misplaces the edges of active video.
constexpr int kBadPhaseWidthError = 8;
// 82:8D/8E report the active width this many pixels long unless the control
// file's "width-extra" says otherwise.
constexpr int kReportedWidthExtra = 4;

// 80:13, logic reset of the video path: bit 3 clear holds it in reset (the
// drivers write F1, then F9 to release it).
constexpr uint8_t kLogicResetReg = 0x13;
constexpr uint8_t kLogicRunning = 0x08;

// 82:20-82:3D, the timing the chip is told its input carries (high byte first);
// it takes no picture whose timing differs from them.
struct TimingReg {
    uint8_t reg;
    int Lt8618sxModel::Picture::*field;
};
constexpr TimingReg kTimingRegs[] = {
    {0x20, &Lt8618sxModel::Picture::h_act},  {0x22, &Lt8618sxModel::Picture::h_fp},
    {0x24, &Lt8618sxModel::Picture::h_sync}, {0x36, &Lt8618sxModel::Picture::v_act},
    {0x38, &Lt8618sxModel::Picture::v_fp},   {0x3A, &Lt8618sxModel::Picture::v_bp},
    {0x3C, &Lt8618sxModel::Picture::v_sync},
};

// 81:30-81:44, the HDMI output PHY: the output drives the port only with the
// transmitter enabled and the driver levels and lane settings the board's port
// needs.
struct PhyReg {
    uint8_t reg;
    uint8_t value;
};
constexpr PhyReg kPhyOn[] = {{0x30, 0xEA}, {0x31, 0x73}, {0x32, 0xEA}, {0x33, 0x4A},
                             {0x37, 0x44}, {0x3F, 0x0F}, {0x40, 0xFF}, {0x41, 0xFF},
                             {0x42, 0xFF}, {0x43, 0xFF}, {0x44, 0x0A}};

// The timing generator block that feeds the transmitter, as the logic reads it.
struct GeneratorView {
    uint16_t pix_count_tot, hs_rst, de_set, de_rst, total_line, vs_rst1, vs_set2, vs_rst2;
    uint16_t av_set1, av_rst1, av_set2, av_rst2, trs_px, rez0;
    uint8_t clock_sel, freq_sel, lt8618_rst, output_ddr_en;
};
static_assert(sizeof(GeneratorView) == 32);

std::bitset<10> phase_list(const ChipOptions& options, const std::string& name,
                           std::bitset<10> fallback) {
    const auto it = options.find(name);
    if (it == options.end()) return fallback;
    std::bitset<10> phases;
    if (it->second == "all") return phases.set();
    if (it->second == "none") return phases;
    std::istringstream items(it->second);
    std::string item;
    while (std::getline(items, item, ',')) {
        const auto dash = item.find('-');
        const int first = std::stoi(item);
        const int last = dash == std::string::npos ? first : std::stoi(item.substr(dash + 1));
        for (int p = first; p <= last && p < 10; ++p)
            if (p >= 0) phases.set(static_cast<std::size_t>(p));
    }
    return phases;
}

}  // namespace

Lt8618sxModel::Lt8618sxModel(ChipState& state, const ChipOptions& options, uint32_t generator_phys,
                             std::string edid_path)
    : state_(state), generator_phys_(generator_phys), ddc_(state, std::move(edid_path)) {
    const auto silicon = options.find("silicon");
    u3_ = silicon == options.end() || silicon->second != "u2";
    clean_phases_ = phase_list(options, "phases", std::bitset<10>(0b0001111110));
    zero_phases_ = phase_list(options, "phase-zero", clean_phases_);
    const auto extra = options.find("width-extra");
    width_extra_ = extra == options.end() ? kReportedWidthExtra : std::stoi(extra->second);
}

bool Lt8618sxModel::output_on(const ChipState& state) {
    for (const PhyReg& r : kPhyOn)
        if (state.reg(register_key(0x81, r.reg)) != r.value) return false;
    return true;
}

uint8_t Lt8618sxModel::bank() const {
    return static_cast<uint8_t>(state_.latch("bank", kPowerOnBank));
}

uint8_t Lt8618sxModel::stored(uint8_t bank, uint8_t reg) const {
    return state_.reg(register_key(bank, reg));
}

std::string Lt8618sxModel::key(uint8_t reg) const { return register_key(bank(), reg); }

uint8_t Lt8618sxModel::read(uint8_t reg) {
    if (reg == kBankSelect) return bank();
    if (bank() == kDdcBank) {
        if (const auto answer = ddc_.read(reg)) return *answer;
    }
    return computed(bank(), reg).value_or(stored(bank(), reg));
}

void Lt8618sxModel::write(uint8_t reg, uint8_t value) {
    if (reg == kBankSelect) {
        state_.set_latch("bank", value);
        return;
    }
    const uint8_t before = stored(bank(), reg);
    state_.set_reg(register_key(bank(), reg), value);
    if (bank() == 0x80 && reg == kPllControl) on_pll_control(before, value);
    if (bank() == kDdcBank) ddc_.write(reg, value);
}

std::optional<uint8_t> Lt8618sxModel::computed(uint8_t bank, uint8_t reg) const {
    if (bank == 0x80 && reg < 3) return reg == 2 && !u3_ ? kChipIdU2Last : kChipId[reg];
    if (bank == 0x81 && reg == kPhaseDetectReg) {
        const int phase = stored(0x81, kPhaseReg) - 0x60;
        return phase >= 0 && phase < 10 && zero_phases_.test(static_cast<std::size_t>(phase))
                   ? 0x00
                   : 0x01;
    }
    if (bank != 0x82) return std::nullopt;
    if (reg == kLockFlagReg) return pll_locked() ? 0x80 : 0x00;
    if (reg == kLockCalReg) return pll_locked() ? 0x80 : 0xFF;
    if (reg == kLockCalDoneReg) return pll_locked() ? 0x80 : 0x00;
    for (const MeasureReg& m : kMeasureRegs) {
        if (reg < m.reg || reg >= m.reg + m.bytes) continue;
        const Picture picture = measure();
        const int bias = m.bias != 0 ? width_extra_ : 0;
        const int value = picture.*m.field == 0 ? 0 : picture.*m.field + bias;
        const bool high_byte = m.bytes == 2 && reg == m.reg;
        return static_cast<uint8_t>(high_byte ? value >> 8 : value);
    }
    return std::nullopt;
}

void Lt8618sxModel::on_pll_control(uint8_t before, uint8_t after) {
    const uint32_t clock_hz = input_clock_hz();
    if (!(before & kPllRun) && (after & kPllRun))
        state_.set_latch("pll_lock_hz", clock_hz != 0 && pll_band_fits(clock_hz) ? clock_hz : 0);
    if (!(before & kLockDetectorRun) && (after & kLockDetectorRun) && !pll_locked())
        state_.set_latch("pll_lock_hz", 0);
}

uint32_t Lt8618sxModel::input_clock_hz() const {
    GeneratorView generator{};
    platform::sim::read_physical(generator_phys_, &generator, sizeof generator);
    // Without the clock select the generator hands the transmitter every
    // second clock.
    const uint32_t clock_hz = logic_pixel_clock_hz(generator_phys_);
    return generator.clock_sel != 0 ? clock_hz : clock_hz / 2;
}

bool Lt8618sxModel::pll_band_fits(uint32_t clock_hz) const {
    const int band = clock_hz <= 50000000 ? 0 : clock_hz <= 100000000 ? 1 : 2;
    return stored(0x81, kPllBandReg) == kPllBandValues[band];
}

bool Lt8618sxModel::pll_locked() const {
    const uint32_t locked_at = state_.latch("pll_lock_hz");
    return locked_at != 0 && locked_at == input_clock_hz();
}

bool Lt8618sxModel::phase_is_clean() const {
    const int phase = stored(0x81, kPhaseReg) - 0x60;
    return phase >= 0 && phase < 10 && clean_phases_.test(static_cast<std::size_t>(phase));
}

bool Lt8618sxModel::timing_agrees(const Picture& p) const {
    for (const TimingReg& t : kTimingRegs) {
        const int told = stored(0x82, t.reg) * 256 + stored(0x82, static_cast<uint8_t>(t.reg + 1));
        if (told != p.*t.field) return false;
    }
    return true;
}

Lt8618sxModel::Picture Lt8618sxModel::measure() const {
    if (!pll_locked() || !(stored(0x80, kLogicResetReg) & kLogicRunning)) return {};
    GeneratorView g{};
    platform::sim::read_physical(generator_phys_, &g, sizeof g);
    // Pixels per generator clock, doubled: the clock select passes every clock
    // instead of every second one, and a double-data-rate input takes a pixel
    // on both edges.
    const int twice_pixels =
        (g.clock_sel != 0 ? 2 : 1) * (stored(0x82, kInputModeReg) & kInputDdr ? 2 : 1);
    auto pixels = [&](int clocks) { return clocks * twice_pixels / 2; };
    Picture p;
    p.h_total = pixels(g.pix_count_tot);
    p.h_sync = pixels(g.hs_rst);
    p.h_bp = pixels(g.de_set - g.hs_rst);
    p.h_act = pixels(g.de_rst - g.de_set);
    p.h_fp = pixels(g.pix_count_tot - g.de_rst);
    // Lines of the first field (the whole lines of half the frame); the whole
    // frame when progressive.
    p.v_total = g.vs_set2 != 0 ? g.total_line / 2 : g.total_line;
    p.v_sync = g.vs_rst1;
    p.v_bp = g.av_set1 - g.vs_rst1;
    p.v_act = g.av_rst1 - g.av_set1;
    p.v_fp = p.v_total - g.av_rst1;
    if (!timing_agrees(p)) return {};
    if (!phase_is_clean()) p.h_act += kBadPhaseWidthError;
    return p;
}

}  // namespace chips
