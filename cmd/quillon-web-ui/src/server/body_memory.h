#pragma once

#include <cstddef>
#include <mutex>

namespace webui {

// Memory for request bodies held at once, shared by every connection: what a
// request cannot have from it goes to a temporary file instead.
class BodyMemory {
  public:
    explicit BodyMemory(std::size_t total) : free_(total) {}
    BodyMemory(const BodyMemory&) = delete;
    BodyMemory& operator=(const BodyMemory&) = delete;

    // Takes bytes from the budget; false, and nothing taken, when they are
    // not free.
    bool take(std::size_t bytes);
    void give_back(std::size_t bytes);

  private:
    std::mutex mtx_;
    std::size_t free_;
};

// All the bodies the server holds in memory at once: two uploads of the
// largest size a request keeps in memory.
inline constexpr std::size_t kBodyMemory = std::size_t{64} << 20;
BodyMemory& body_memory();

}  // namespace webui
