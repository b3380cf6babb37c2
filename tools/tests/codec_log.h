#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "chips/i2c_sim.h"

namespace tools_test {

// The board's codec: bus 0, address 0x18.
inline constexpr int kBus = 0;
inline constexpr uint8_t kCodec = 0x18;

// Every register access logged on the codec's bus 0, as "W 00:08 f0 ok".
inline std::vector<std::string> codec_transactions() {
    std::vector<std::string> out;
    for (const auto& e : chips::i2c_sim::read_log(0)) {
        char value[4] = "--";
        if (e.value) std::snprintf(value, sizeof value, "%02x", *e.value);
        out.push_back(std::string(e.write ? "W " : "R ") + e.key + " " + value + " " + e.result);
    }
    return out;
}

}  // namespace tools_test
