#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

namespace webui {

// The line for the password checks: a few run at once, and an attempt that
// finds them all taken waits by rank, the lowest rank first and, within a
// rank, the earliest arrival first. A freed slot goes straight to the first
// in line, so a newcomer never overtakes anyone waiting.
class CheckQueue {
  public:
    explicit CheckQueue(int slots) : free_(slots) {}
    CheckQueue(const CheckQueue&) = delete;
    CheckQueue& operator=(const CheckQueue&) = delete;

    // Waits for a slot.
    void enter(int rank);
    // Hands the slot to the first in line, or frees it.
    void leave();
    // How many attempts wait for a slot.
    std::size_t waiting() const;

  private:
    struct Waiter {
        std::condition_variable wake;
        bool admitted = false;
    };

    mutable std::mutex mtx_;
    int free_;
    std::uint64_t arrivals_ = 0;
    // By rank, then by arrival.
    std::map<std::pair<int, std::uint64_t>, Waiter*> line_;
};

}  // namespace webui
