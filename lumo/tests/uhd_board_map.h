#pragma once

#include <cstdint>

// Where the 4K board's logic blocks answer, and the start marker its program
// leaves, as the tests look for them.
namespace lumo_test {

inline constexpr uint32_t kTimingGen = 0x43CA0000;
inline constexpr uint32_t kLedPwm = 0x43CC0000;
inline constexpr uint32_t kOutputSelect = 0x41240000;
inline constexpr const char* kMarker = "/tmp/ql_start_test";

}  // namespace lumo_test
