/*
 * Controls and inspects a test sound card through files under /var/alsa in a TempRoot: faults are
 * written to one file, while the played bytes and the call log are read back from two others.
 */
#include "testing/play_card.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace testing_support {

std::string alsa_config_path() { return QUILLON_ALSA_CONFIG; }

PlayCard::PlayCard(const TempRoot& root, std::string card) : root_(root), card_(std::move(card)) {
    // The 1 replaces a value already set, and the change holds for the whole process.
    setenv("ALSA_CONFIG_PATH", QUILLON_ALSA_CONFIG, 1);
}

void PlayCard::set_faults(std::string_view directives) const {
    root_.write("/var/alsa/" + card_ + ".faults", directives);
}

std::string PlayCard::played() const { return root_.read("/var/alsa/" + card_ + ".raw"); }

std::vector<std::string> PlayCard::calls() const {
    std::istringstream in(root_.read("/var/alsa/" + card_ + ".log"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

size_t PlayCard::count(std::string_view call) const {
    const auto lines = calls();
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), call));
}

bool PlayCard::wait_for(std::string_view call, size_t times,
                        std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The log is read afresh every 10 ms, and before the deadline is looked at, so calls already
    // logged succeed even with a zero timeout.
    while (count(call) < times) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace testing_support
