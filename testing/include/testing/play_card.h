#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "testing/temp_root.h"

namespace testing_support {

// The ALSA configuration of host runs, which defines the board's playback cards.
std::string alsa_config_path();

// One playback card of the host ALSA configuration, as a test sees it: the
// bytes played, the calls made on the device, and faults for it to play (see
// standins/sound/README.md). Creating one points ALSA_CONFIG_PATH of this process, and so
// of the programs it starts, at the host configuration.
class PlayCard {
  public:
    PlayCard(const TempRoot& root, std::string card);

    // The name a program opens, "default:CARD=<card>".
    std::string device() const { return "default:CARD=" + card_; }
    void set_faults(std::string_view directives) const;
    std::string played() const;
    std::vector<std::string> calls() const;
    size_t count(std::string_view call) const;
    // Waits until `call` has been logged `times` times.
    bool wait_for(std::string_view call, size_t times, std::chrono::milliseconds timeout) const;

  private:
    const TempRoot& root_;
    std::string card_;
};

}  // namespace testing_support
