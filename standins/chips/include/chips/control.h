#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace chips {

// Settings of one simulated chip from the control file: the verb of each line
// that is not a fault ("silicon", "phases", ...) and the rest of the line.
using ChipOptions = std::map<std::string, std::string>;

// The control file <root>/dev/i2c-sim/control, read at every transfer so that
// a test or a person can change it while a program runs (format in
// standins/chips/README.md).
class Control {
  public:
    static Control load();

    bool bus_absent(int bus) const;
    bool chip_absent(int bus, uint8_t addr) const;
    // Whether an access to the register (a key as in the state file) fails.
    bool fails(int bus, uint8_t addr, const std::string& key, bool write) const;
    // The value a register is forced to read as, if any.
    std::optional<uint8_t> forced(int bus, uint8_t addr, const std::string& key) const;
    ChipOptions options(int bus, uint8_t addr) const;

  private:
    struct Fault {
        int bus;
        uint8_t addr;
        std::string key;
        bool on_read;
        bool on_write;
    };
    struct Forced {
        int bus;
        uint8_t addr;
        std::string key;
        uint8_t value;
    };
    struct Option {
        int bus;
        uint8_t addr;
        std::string name;
        std::string value;
    };

    void parse_line(const std::string& line);

    std::vector<int> absent_buses_;
    std::vector<std::pair<int, uint8_t>> absent_chips_;
    std::vector<Fault> faults_;
    std::vector<Forced> forced_;
    std::vector<Option> options_;
};

}  // namespace chips
