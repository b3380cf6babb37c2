#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Where each window of physical memory is mapped, so that a traced register
// write can name its physical address (host build; no-ops on the board).
void note_mapping(void* window, uint32_t phys, std::size_t size);
void forget_mapping(void* window);

}  // namespace platform
