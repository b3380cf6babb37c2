#pragma once

// Settings files the engine's tests write under their temporary root.
namespace engine_test {

inline constexpr const char* kRxFile = "/etc/quillon-ndinet-rx-settings.json";
inline constexpr const char* kDec1Settings = "/etc/quillon-dec1-settings.json";

}  // namespace engine_test
