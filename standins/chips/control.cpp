/*
 * Turns the control file into lists of rules and answers lookups from them by bus, address and
 * register key. A line that does not parse is reported and dropped while the rest still apply.
 * Where lines repeat, the last one wins for forced values and options, whereas faults and absences
 * add up.
 */
#include "chips/control.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iostream>
#include <sstream>

#include "chips/i2c_sim.h"

namespace chips {
namespace {

std::string lower(std::string text) {
    // The unsigned char parameter is needed because std::tolower is undefined for negative values
    // other than EOF.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

Control Control::load() {
    Control control;
    std::ifstream in(i2c_sim::control_path());
    std::string line;
    while (std::getline(in, line)) {
        const auto hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        // The carriage return counts as blank, so empty lines of a file with CRLF endings are
        // skipped too.
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        try {
            control.parse_line(lower(line));
        } catch (const std::exception&) {
            std::cerr << "i2c-sim: ignoring control line: " << line << '\n';
        }
    }
    return control;
}

// Every throw comes before the line's rule is stored, so a rejected line leaves nothing behind;
// load catches the exception.
void Control::parse_line(const std::string& line) {
    std::istringstream words(line);
    std::string verb, addr_text;
    int bus = -1;
    if (!(words >> verb >> bus)) throw std::invalid_argument("verb and bus");
    // "absent 1" takes away the whole bus, "absent 1 0x6a" one chip on it. Other verbs need an
    // address.
    if (!(words >> addr_text)) {
        if (verb != "absent") throw std::invalid_argument("address");
        absent_buses_.push_back(bus);
        return;
    }
    // Base 0 lets the prefix choose: 0x6a and 106 are the same address, and a leading 0 means
    // octal.
    const auto addr = static_cast<uint8_t>(std::stoul(addr_text, nullptr, 0));
    if (verb == "absent") {
        absent_chips_.emplace_back(bus, addr);
    } else if (verb == "fail") {
        std::string key, direction;
        if (!(words >> key)) throw std::invalid_argument("register");
        words >> direction;
        if (!direction.empty() && direction != "read" && direction != "write")
            throw std::invalid_argument("direction");
        // Each flag is cleared by the opposite word, so "read" gives on_read alone and a line
        // without a direction fails both ways.
        faults_.push_back({bus, addr, key, direction != "write", direction != "read"});
    } else if (verb == "force") {
        std::string key, value;
        if (!(words >> key >> value)) throw std::invalid_argument("register and value");
        forced_.push_back({bus, addr, key, static_cast<uint8_t>(std::stoul(value, nullptr, 16))});
    } else {
        // An unknown verb is kept as an option, not reported. Its value may be empty, which suits
        // options that count by their presence alone.
        std::string rest;
        std::getline(words >> std::ws, rest);
        options_.push_back({bus, addr, verb, rest});
    }
}

bool Control::bus_absent(int bus) const {
    return std::find(absent_buses_.begin(), absent_buses_.end(), bus) != absent_buses_.end();
}

bool Control::chip_absent(int bus, uint8_t addr) const {
    return std::find(absent_chips_.begin(), absent_chips_.end(), std::make_pair(bus, addr)) !=
           absent_chips_.end();
}

bool Control::fails(int bus, uint8_t addr, const std::string& key, bool write) const {
    return std::any_of(faults_.begin(), faults_.end(), [&](const Fault& f) {
        return f.bus == bus && f.addr == addr && f.key == key && (write ? f.on_write : f.on_read);
    });
}

std::optional<uint8_t> Control::forced(int bus, uint8_t addr, const std::string& key) const {
    // Searched from the back so that a later line overrides an earlier one for the same register.
    for (auto it = forced_.rbegin(); it != forced_.rend(); ++it)
        if (it->bus == bus && it->addr == addr && it->key == key) return it->value;
    return std::nullopt;
}

ChipOptions Control::options(int bus, uint8_t addr) const {
    ChipOptions chosen;
    for (const Option& o : options_)
        if (o.bus == bus && o.addr == addr) chosen[o.name] = o.value;
    return chosen;
}

}  // namespace chips
