#pragma once

#include <cstdint>
#include <ostream>

namespace board_test {

// A transmitter programme run with some writes refused (`control` holds the
// sim's directives), and the first failure it must keep and report.
struct WriteFailureCase {
    const char* name;
    const char* control;
    uint16_t reg;  // the first failed write; 0 with error 0 when none failed
    int error;
    const char* report;  // what standard error says, or "" for nothing
};

inline void PrintTo(const WriteFailureCase& c, std::ostream* os) { *os << c.name; }

}  // namespace board_test
