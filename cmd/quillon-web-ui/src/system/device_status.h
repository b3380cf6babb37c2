#pragma once

#include <string>

namespace webui {

inline constexpr const char* defaultShortname = "CAM 1";

// Getters of the device's state, each read afresh on every call.
std::string getFirmwareVersion();
std::string getMcuVersion();
std::string getHardwareVersion();
std::string getLedDisplayBrightness();
std::string getQuillonShortname();
std::string getQuillonStatus();
std::string getCurrentOperatingMode();
// The dashboard text of the chosen video parameters, e.g. "1080p/60/RGB".
std::string getVideoParams();

}  // namespace webui
