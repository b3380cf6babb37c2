#include "chips/board_wiring.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "chips/i2c_sim.h"
#include "chips/idt5p49v6965_model.h"
#include "chips/lt8618sx_model.h"
#include "chips/tlv320aic3104_model.h"
#include "platform/physmem_sim.h"

namespace chips {
namespace {

constexpr int kClockBus = 1;
constexpr uint8_t kClockSynthAddr = 0x6A;
constexpr int kCodecBus = 0;
constexpr uint8_t kCodecAddr = 0x18;
// clock_rst of the AV settings block: 1 holds the logic's video clock in reset.
constexpr uint32_t kVideoClockResetPhys = 0x43C00000 + 0x24;
// main_clock_sel of a timing generator: where the board wires the selector,
// 1 takes the synthesiser's programmed output, 0 its second output, the fixed
// integer-rate clock.
constexpr uint32_t kMainClockSelOffset = 48;
constexpr const char* kClockSelectorWired = "main-clock-sel";

using ChipFactory = std::unique_ptr<ChipModel> (*)(ChipState&, const ChipOptions&);

struct ChipSlot {
    int bus;
    uint8_t addr;
    ChipFactory make;
};

// The chips of the board. Each transmitter is fed by the timing generator of
// its output; the audio codec sits alone on bus 0.
constexpr ChipSlot kChips[] = {
    {1, 0x39,
     [](ChipState& s, const ChipOptions& o) -> std::unique_ptr<ChipModel> {
         return std::make_unique<Lt8618sxModel>(s, o, 0x43CA0000u,
                                                i2c_sim::sink_edid_path(1, 0x39));
     }},
    {1, 0x3B,
     [](ChipState& s, const ChipOptions& o) -> std::unique_ptr<ChipModel> {
         return std::make_unique<Lt8618sxModel>(s, o, 0x43CC0000u,
                                                i2c_sim::sink_edid_path(1, 0x3B));
     }},
    {kClockBus, kClockSynthAddr,
     [](ChipState& s, const ChipOptions&) -> std::unique_ptr<ChipModel> {
         return std::make_unique<Idt5p49v6965Model>(s);
     }},
    {kCodecBus, kCodecAddr,
     [](ChipState& s, const ChipOptions& o) -> std::unique_ptr<ChipModel> {
         return std::make_unique<Tlv320aic3104Model>(s, o);
     }},
};

constexpr int kBuses[] = {0, 1};

}  // namespace

bool bus_exists(int bus) {
    return std::find(std::begin(kBuses), std::end(kBuses), bus) != std::end(kBuses);
}

std::unique_ptr<ChipModel> make_chip(int bus, uint8_t addr, ChipState& state,
                                     const ChipOptions& options) {
    for (const ChipSlot& slot : kChips)
        if (slot.bus == bus && slot.addr == addr) return slot.make(state, options);
    return nullptr;
}

uint32_t logic_pixel_clock_hz(uint32_t generator_phys) {
    uint32_t clock_reset = 0;
    platform::sim::read_physical(kVideoClockResetPhys, &clock_reset, sizeof clock_reset);
    const Control control = Control::load();
    if (clock_reset != 0 || control.bus_absent(kClockBus) ||
        control.chip_absent(kClockBus, kClockSynthAddr))
        return 0;
    uint8_t main_clock_sel = 0;
    platform::sim::read_physical(generator_phys + kMainClockSelOffset, &main_clock_sel,
                                 sizeof main_clock_sel);
    const bool selector_wired =
        control.options(kClockBus, kClockSynthAddr).count(kClockSelectorWired) != 0;
    const ChipState synth = ChipState::load(i2c_sim::state_path(kClockBus, kClockSynthAddr));
    return static_cast<uint32_t>(std::lround(selector_wired && main_clock_sel == 0
                                                 ? Idt5p49v6965Model::fixed_output_hz(synth)
                                                 : Idt5p49v6965Model::output_hz(synth)));
}

}  // namespace chips
