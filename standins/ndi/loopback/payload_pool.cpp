/*
 * Recycles payload storage under a mutex, so one thread can give back buffers while another takes
 * them.
 */
#include "loopback/payload_pool.h"

#include <algorithm>
#include <utility>

namespace ndi_loopback {

Payload PayloadPool::take(size_t size) {
    Payload payload;
    {
        std::lock_guard lock(mutex_);
        auto best = spares_.end();
        // Best fit: for size 100 and spares of 80, 500 and 200, the 200 is chosen.
        for (auto it = spares_.begin(); it != spares_.end(); ++it)
            if (it->capacity >= size && (best == spares_.end() || it->capacity < best->capacity))
                best = it;
        if (best != spares_.end()) {
            payload = std::move(*best);
            spares_.erase(best);
        }
    }
    if (!payload.bytes) return Payload::of_size(size);
    payload.size = size;
    // Capacity must not count this extra byte, since a spare of exactly size bytes also qualifies.
    payload.bytes[size] = std::byte{0};
    return payload;
}

void PayloadPool::give(Payload payload) {
    if (!payload.bytes) return;
    std::lock_guard lock(mutex_);
    spares_.push_back(std::move(payload));
    if (spares_.size() <= kSpares) return;
    // The new buffer competes too, so it may itself be the one dropped.
    const auto smallest = std::min_element(
        spares_.begin(), spares_.end(),
        [](const Payload& a, const Payload& b) { return a.capacity < b.capacity; });
    spares_.erase(smallest);
}

}  // namespace ndi_loopback
