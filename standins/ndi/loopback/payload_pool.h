#pragma once

// Frame storage that comes back after use. A receiver reads every frame into
// storage from its pool and gets it back when the caller frees the frame (or
// a full queue drops it), so a steady stream goes round a few buffers instead
// of touching fresh memory, page by page, for every frame.

#include <cstddef>
#include <mutex>
#include <vector>

#include "loopback/wire.h"

namespace ndi_loopback {

class PayloadPool {
  public:
    // Storage for size bytes and the zero byte after them: the smallest spare
    // with room, or new storage.
    Payload take(size_t size);
    // Keeps the storage for a later frame. A full pool lets its smallest go.
    void give(Payload payload);

  private:
    static constexpr size_t kSpares = 8;

    std::mutex mutex_;
    std::vector<Payload> spares_;
};

}  // namespace ndi_loopback
