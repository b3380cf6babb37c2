/*
 * Maps a decoder's registers and its four frame buffers from a memory file, with physical
 * addresses as file offsets, and unmaps them in the destructor.
 */
#include "simulated_decoder.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <stdexcept>

namespace {

void* map_at(int fd, uint32_t physical, size_t size) {
    // MAP_SHARED lets other mappings of the file see the writes. The offset must be a multiple of
    // the page size.
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, physical);
    if (p == MAP_FAILED) throw std::runtime_error("cannot map simulated memory");
    return p;
}

}  // namespace

SimulatedDecoder::SimulatedDecoder(const std::string& mem_path, uint32_t info_base,
                                   uint32_t buffers_base)
    : buffers_base_(buffers_base) {
    const int fd = open(mem_path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + mem_path);
    regs_ = static_cast<codec_info_str*>(map_at(fd, info_base, 0x10000));
    for (int k = 0; k < 4; ++k)
        buffers_[k] = static_cast<uint8_t*>(map_at(fd, physical(k), kBufferSize));
    // The mappings stay valid without the descriptor.
    close(fd);
}

SimulatedDecoder::~SimulatedDecoder() {
    for (uint8_t* b : buffers_) munmap(b, kBufferSize);
    munmap(regs_, 0x10000);
}
