/*
 * Keeps the byte budget under a mutex; callers must give back exactly what a successful take
 * granted, once.
 */
#include "server/body_memory.h"

namespace webui {

bool BodyMemory::take(std::size_t bytes) {
    std::lock_guard lock(mtx_);
    if (bytes > free_) return false;
    free_ -= bytes;
    return true;
}

void BodyMemory::give_back(std::size_t bytes) {
    std::lock_guard lock(mtx_);
    free_ += bytes;
}

BodyMemory& body_memory() {
    static BodyMemory memory(kBodyMemory);
    return memory;
}

}  // namespace webui
