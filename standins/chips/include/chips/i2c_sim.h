#pragma once

// Host build only: the files of the simulated I2C buses, for tests and for
// people looking at a run (format in standins/chips/README.md).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace chips::i2c_sim {

// <root>/dev/i2c-sim/control: fault injection and chip settings.
std::string control_path();
// <root>/dev/i2c-sim/bus<N>-0x<addr>.regs: register state of one chip.
std::string state_path(int bus, uint8_t addr);
// <root>/dev/i2c-sim/bus<N>-0x<addr>.edid: the EDID of the sink on the HDMI
// port of the transmitter at bus/addr (none: no sink answers).
std::string sink_edid_path(int bus, uint8_t addr);
// <root>/dev/i2c-sim/bus<N>.log: transaction log of one bus.
std::string log_path(int bus);

// The register bytes of a chip as its state file holds them, by key: "82:b9"
// for a banked or paged chip, "60" for a flat one. Registers never written are
// absent.
std::map<std::string, uint8_t> registers(int bus, uint8_t addr);

// One register access on a bus, as logged.
struct LogEntry {
    int64_t time_us = 0;
    uint8_t addr = 0;
    std::string key;  // "82:b9", "60", or "--" when no chip answered
    bool write = false;
    std::optional<uint8_t> value;  // nothing when the access failed before data moved
    std::string result;            // "ok", "ENXIO" (no chip answered) or "EIO" (register failed)
};
std::vector<LogEntry> read_log(int bus);

// The output frequency the 5P49V6965 model at bus/addr runs at from its
// registers, in Hz; 0 while its output does not run.
double clock_synth_output_hz(int bus, uint8_t addr);

// The pixel clock that reaches the timing generator at generator_phys, in Hz:
// the clock synthesiser's programmed output or, on the 4K board's wiring
// (standins/chips/README.md), the output the generator's main_clock_sel
// picks; 0 while it does not run, the synthesiser is absent, or the AV
// settings block holds the video clock in reset.
uint32_t logic_pixel_clock_hz(uint32_t generator_phys);

// Whether the LT8618SX model at bus/addr drives its HDMI output: only with its
// output PHY programmed.
bool transmitter_output_on(int bus, uint8_t addr);

}  // namespace chips::i2c_sim
