#include "auth/login_guard_queue.h"

namespace webui {

void CheckQueue::enter(int rank) {
    std::unique_lock lock(mtx_);
    // A free slot means no one waits: slots are handed over, never freed, while
    // anyone does.
    if (free_ > 0) {
        --free_;
        return;
    }
    Waiter me;
    line_.emplace(std::pair{rank, arrivals_++}, &me);
    me.wake.wait(lock, [&] { return me.admitted; });
}

void CheckQueue::leave() {
    std::lock_guard lock(mtx_);
    if (line_.empty()) {
        ++free_;
        return;
    }
    Waiter& next = *line_.begin()->second;
    line_.erase(line_.begin());
    next.admitted = true;
    // Woken under the lock: the waiter (on its own stack) cannot go before
    // this is done with it.
    next.wake.notify_one();
}

std::size_t CheckQueue::waiting() const {
    std::lock_guard lock(mtx_);
    return line_.size();
}

}  // namespace webui
