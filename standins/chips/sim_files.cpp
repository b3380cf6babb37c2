/*
 * Maps a bus number and chip address to the simulation's files under the platform root's
 * /dev/i2c-sim, and lets tests inspect chips without a bus transaction. The register and output
 * queries load a ChipState from the state file on each call, so they report what has been saved
 * there; the output questions are then answered by the chip model's static functions. read_log
 * turns the lines that TransactionLog appends back into entries.
 */
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "chips/board_wiring.h"
#include "chips/chip_state.h"
#include "chips/i2c_sim.h"
#include "chips/idt5p49v6965_model.h"
#include "chips/lt8618sx_model.h"
#include "platform/physmem_sim.h"
#include "platform/root_path.h"

namespace chips::i2c_sim {
namespace {

std::string sim_dir() { return platform::root_path("/dev/i2c-sim"); }

// The result of mkdir is ignored because the directory normally exists already. Only the last
// level is created, so /dev must be present under the root.
std::string ensure_sim_dir() {
    const std::string dir = sim_dir();
    ::mkdir(dir.c_str(), 0755);
    return dir;
}

}  // namespace

std::string control_path() { return sim_dir() + "/control"; }

std::string state_path(int bus, uint8_t addr) {
    char name[32];
    std::snprintf(name, sizeof name, "/bus%d-0x%02x.regs", bus, addr);
    return ensure_sim_dir() + name;
}

// Only names the file and, unlike state_path, creates no directory: the EDID is input that a test
// supplies, and a missing file stands for a port with no sink.
std::string sink_edid_path(int bus, uint8_t addr) {
    char name[32];
    std::snprintf(name, sizeof name, "/bus%d-0x%02x.edid", bus, addr);
    return sim_dir() + name;
}

std::string log_path(int bus) { return ensure_sim_dir() + "/bus" + std::to_string(bus) + ".log"; }

std::map<std::string, uint8_t> registers(int bus, uint8_t addr) {
    return chips::ChipState::load(state_path(bus, addr)).registers();
}

std::vector<LogEntry> read_log(int bus) {
    std::vector<LogEntry> entries;
    std::ifstream in(log_path(bus));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string time, addr, direction, value;
        LogEntry entry;
        // Extraction splits on white space, so a line with fewer than six fields is skipped
        // instead of giving a half-filled entry.
        if (!(fields >> time >> addr >> entry.key >> direction >> value >> entry.result)) continue;
        entry.time_us = platform::sim::parse_time(time);
        entry.addr = static_cast<uint8_t>(std::stoul(addr, nullptr, 16));
        entry.write = direction == "W";
        // An access logged without a value carries "--", which leaves entry.value as LogEntry
        // initialises it.
        if (value != "--") entry.value = static_cast<uint8_t>(std::stoul(value, nullptr, 16));
        entries.push_back(entry);
    }
    return entries;
}

double clock_synth_output_hz(int bus, uint8_t addr) {
    return chips::Idt5p49v6965Model::output_hz(chips::ChipState::load(state_path(bus, addr)));
}

uint32_t logic_pixel_clock_hz(uint32_t generator_phys) {
    return chips::logic_pixel_clock_hz(generator_phys);
}

bool transmitter_output_on(int bus, uint8_t addr) {
    return chips::Lt8618sxModel::output_on(chips::ChipState::load(state_path(bus, addr)));
}

}  // namespace chips::i2c_sim
