/*
 * Converts a chip's registers and latches to and from text lines of one key and one value. The
 * shape of the key alone decides on loading which map a line goes to and in which base its value
 * is read, so a latch name must never look like a register key. Lookups of absent entries give a
 * default and do not create them.
 */
#include "chips/chip_state.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace chips {
namespace {

// Register keys are hex pairs ("60", "82:b9"); anything else names a latch.
bool is_register_key(const std::string& key) {
    // Tests the shape, not the digits: any two-character name would be taken for a register.
    return key.size() == 2 || (key.size() == 5 && key[2] == ':');
}

}  // namespace

ChipState ChipState::load(const std::string& path) {
    ChipState state;
    // A missing file gives no lines and so an empty state, that of a chip never programmed.
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string key, value;
        if (!(fields >> key >> value) || key.front() == '#') continue;
        try {
            // "60 1f" puts 0x1f in register 60, while "pointer 31" sets a latch to decimal 31;
            // save writes in the same bases.
            if (is_register_key(key))
                state.registers_[key] = static_cast<uint8_t>(std::stoul(value, nullptr, 16));
            else
                state.latches_[key] = static_cast<uint32_t>(std::stoul(value));
        } catch (const std::exception&) {
            // A hand-edited line that does not parse is left out.
        }
    }
    return state;
}

void ChipState::save(const std::string& path) const {
    // Written aside and renamed so that a reader never sees half a file.
    const std::string temporary = path + ".new";
    {
        // The inner block closes the stream, which flushes it, before the rename puts the file in
        // place.
        std::ofstream out(temporary, std::ios::trunc);
        for (const auto& [name, value] : latches_) out << name << ' ' << value << '\n';
        char hex[4];
        for (const auto& [key, value] : registers_) {
            std::snprintf(hex, sizeof hex, "%02x", value);
            out << key << ' ' << hex << '\n';
        }
    }
    std::filesystem::rename(temporary, path);
}

uint8_t ChipState::reg(const std::string& key) const {
    const auto it = registers_.find(key);
    return it == registers_.end() ? 0 : it->second;
}

void ChipState::set_reg(const std::string& key, uint8_t value) { registers_[key] = value; }

uint32_t ChipState::latch(const std::string& name, uint32_t fallback) const {
    const auto it = latches_.find(name);
    return it == latches_.end() ? fallback : it->second;
}

void ChipState::set_latch(const std::string& name, uint32_t value) { latches_[name] = value; }

std::string register_key(uint8_t reg) {
    // The lower-case digits matter: keys are compared as text with those of the control file,
    // which is lower-cased on reading.
    char key[4];
    std::snprintf(key, sizeof key, "%02x", reg);
    return key;
}

std::string register_key(uint8_t bank, uint8_t reg) {
    char key[8];
    std::snprintf(key, sizeof key, "%02x:%02x", bank, reg);
    return key;
}

}  // namespace chips
