/*
 * Opens the file that stands for physical memory and maps windows of it. Each successful mapping
 * is noted in the registry by its address and forgotten again when the window is unmapped.
 */
#include "platform/physmem.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "physmem_registry.h"
#include "platform/root_path.h"

namespace platform {

int open_physical_memory() {
    return ::open(root_path("/dev/mem").c_str(), O_RDWR | O_SYNC | O_CLOEXEC);
}

void* try_map_physical(int fd, uint32_t phys, std::size_t size) {
    // mmap takes phys as a file offset, so it must be a multiple of the page size.
    void* window = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, phys);
    if (window == MAP_FAILED) return nullptr;
    note_mapping(window, phys, size);
    return window;
}

void* map_physical(int fd, uint32_t phys, std::size_t size, std::string_view what) {
    void* window = try_map_physical(fd, phys, size);
    if (window == nullptr) {
        const int err = errno;
        std::fprintf(stderr, "cannot map %.*s at physical 0x%08x: %s\n",
                     static_cast<int>(what.size()), what.data(), static_cast<unsigned>(phys),
                     std::strerror(err));
        std::exit(EXIT_FAILURE);
    }
    return window;
}

int unmap_physical(void* window, std::size_t size) {
    if (window == nullptr) return 0;
    // Forgotten before munmap: once unmapped, the address can be handed to a new mapping, whose
    // entry would then be erased.
    forget_mapping(window);
    return ::munmap(window, size);
}

}  // namespace platform
