#pragma once

#include <chrono>
#include <cstddef>

namespace webui {

// How long the server may yet wait for more of a request body: the body
// starts with kBodyPaceStart in hand, the time spent waiting for it is taken
// away, and every byte that arrives gives back 1/kBodyPaceBytesPerSecond s,
// up to kBodyPaceMost (http_limits.h). Only the server's waits count: while
// it is busy with what came, the client is not slow.
class BodyPace {
  public:
    using Duration = std::chrono::steady_clock::duration;

    BodyPace();
    // The longest the server may wait for the next bytes; zero once the body
    // has fallen behind.
    Duration allowance() const { return in_hand_; }
    void waited(Duration time);
    void received(std::size_t bytes);

  private:
    Duration in_hand_;
};

}  // namespace webui
