/*
 * Keeps a time credit that waiting spends and arriving bytes refill, up to a ceiling.
 */
#include "server/body_pace.h"

#include <algorithm>

#include "server/http_limits.h"

namespace webui {

using namespace http_limits;

BodyPace::BodyPace() : in_hand_(kBodyPaceStart) {}

void BodyPace::waited(Duration time) {
    // Stops at zero, so an overlong wait leaves no debt for later bytes to pay off.
    in_hand_ = time >= in_hand_ ? Duration::zero() : in_hand_ - time;
}

void BodyPace::received(std::size_t bytes) {
    const Duration most = kBodyPaceMost;
    // Enough to fill what may be in hand, counted without overflowing.
    const std::size_t filling =
        kBodyPaceBytesPerSecond * static_cast<std::size_t>(kBodyPaceMost.count());
    if (bytes >= filling) {
        in_hand_ = most;
        return;
    }
    // Counted in fractions of a second: at 1000 bytes per second, 500 bytes would earn half a
    // second.
    const auto earned = std::chrono::duration_cast<Duration>(
        std::chrono::duration<double>(static_cast<double>(bytes) / kBodyPaceBytesPerSecond));
    in_hand_ = std::min(most, in_hand_ + earned);
}

}  // namespace webui
