/*
 * A byte queue over storage that the caller owns, carrying packed samples from capture to the
 * device writes. The counters in and out are not offsets: their difference is the fill, and
 * masking them with size - 1 gives the positions, which is why the size must be a power of two.
 * The functions with leading underscores expect f_lock to be held; the plain ones take it for a
 * single call.
 */
#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "NdiReceiver.h"

namespace {

// Copies n bytes, none when n is 0 (the pointers may then be anything).
void copy_bytes(uint8_t* to, const uint8_t* from, uint32_t n) {
    if (n != 0) std::memcpy(to, from, n);
}

}  // namespace

std::unique_ptr<NdiReceiver::ring_buffer> NdiReceiver::ring_buffer_init(uint8_t* buffer,
                                                                        uint32_t size,
                                                                        std::mutex* f_lock) {
    // Zero has no bit set, so it is refused as well.
    if (!std::has_single_bit(size)) {
        std::fputs("size must be power of 2.\n", stderr);
        return nullptr;
    }
    // The ring only borrows buffer and f_lock, so both must outlive it.
    std::unique_ptr<ring_buffer> ring_buf(new (std::nothrow)
                                              ring_buffer{buffer, size, 0, 0, f_lock});
    if (!ring_buf) {
        const int err = errno;
        std::fprintf(stderr, "Failed to malloc memory,errno:%u,reason:%s", err, std::strerror(err));
    }
    return ring_buf;
}

uint32_t NdiReceiver::__ring_buffer_len(const ring_buffer* ring_buf) {
    return ring_buf->in - ring_buf->out;
}

uint32_t NdiReceiver::__ring_buffer_put(ring_buffer* ring_buf, const uint8_t* buffer,
                                        uint32_t size) {
    // With size 16, in 14 and out 4, six bytes are free: a put of 8 stores 2 at offset 14 and 4 at
    // offset 0, and returns 6.
    size = std::min(size, ring_buf->size - ring_buf->in + ring_buf->out);  // the rest is dropped
    const uint32_t start = ring_buf->in & (ring_buf->size - 1);
    const uint32_t to_end = std::min(size, ring_buf->size - start);
    copy_bytes(ring_buf->buffer + start, buffer, to_end);
    copy_bytes(ring_buf->buffer, buffer + to_end, size - to_end);
    ring_buf->in += size;
    return size;
}

uint32_t NdiReceiver::__ring_buffer_get(ring_buffer* ring_buf, uint8_t* buffer, uint32_t size) {
    size = std::min(size, ring_buf->in - ring_buf->out);
    const uint32_t start = ring_buf->out & (ring_buf->size - 1);
    const uint32_t to_end = std::min(size, ring_buf->size - start);
    copy_bytes(buffer, ring_buf->buffer + start, to_end);
    copy_bytes(buffer + to_end, ring_buf->buffer, size - to_end);
    if (ring_buf->out + size == ring_buf->in) {
        ring_buf->in = 0;  // empty: the next put starts at the beginning of the storage
        ring_buf->out = 0;
    } else {
        ring_buf->out += size;
    }
    return size;
}

// A std::mutex cannot be locked twice by one thread, so code already holding f_lock must call the
// underscore form.
uint32_t NdiReceiver::ring_buffer_len(const ring_buffer* ring_buf) {
    std::lock_guard lock(*ring_buf->f_lock);
    return __ring_buffer_len(ring_buf);
}

uint32_t NdiReceiver::ring_buffer_put(ring_buffer* ring_buf, const uint8_t* buffer, uint32_t size) {
    std::lock_guard lock(*ring_buf->f_lock);
    return __ring_buffer_put(ring_buf, buffer, size);
}

uint32_t NdiReceiver::ring_buffer_get(ring_buffer* ring_buf, uint8_t* buffer, uint32_t size) {
    std::lock_guard lock(*ring_buf->f_lock);
    return __ring_buffer_get(ring_buf, buffer, size);
}
