#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/reg_access.h"

namespace platform {

// Each register block of the logic answers in a window of this many bytes.
inline constexpr std::size_t kRegisterWindowSize = 0x10000;

// Opens the physical memory device read-write, synchronous (uncached register
// accesses) and closed on exec. Returns the descriptor, or -1 with errno set.
int open_physical_memory();

// Maps `size` bytes of physical memory at `phys` shared read-write through the
// descriptor of open_physical_memory. A block that cannot be mapped leaves no
// safe way on: the program stops with a message naming `what`.
void* map_physical(int fd, uint32_t phys, std::size_t size, std::string_view what);

// The same for a caller that reports the failure itself: null with errno set
// when the window cannot be mapped.
void* try_map_physical(int fd, uint32_t phys, std::size_t size);

// Releases a window of map_physical; null is ignored. Returns 0, or -1 with
// errno set when the window could not be unmapped.
int unmap_physical(void* window, std::size_t size);

// Records a register write whose order matters (strobes, resets) for the host
// trace; does nothing on the board.
void trace_register_write(const volatile void* field, std::size_t width, uint64_t value);

// A width-exact register write that also goes to the host trace.
template <typename T, typename V>
inline void reg_write_traced(T& field, V value) {
    reg_write(field, value);
    trace_register_write(&field, sizeof(T), static_cast<uint64_t>(static_cast<T>(value)));
}

}  // namespace platform
