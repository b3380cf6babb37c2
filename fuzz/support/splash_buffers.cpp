// Targets that make a new engine per input: every engine allocates an 8 MiB
// splash buffer, and AddressSanitizer poisons the shadow of so large a block
// anew at every allocation and release, which made a fresh engine cost tens of
// milliseconds. Buffers of that size are kept here and lent again instead:
// poisoned while not lent (a use after release is still reported), a block of
// exactly that size (an overrun still reaches the allocator's red zone), and
// filled when lent the way the sanitizer fills new memory, so no input sees
// what an earlier one left there.

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "NdiReceiver.h"

namespace {

constexpr size_t kSize = NdiReceiver::splash_buffer_size;
constexpr unsigned char kNewMemoryByte = 0xbe;

struct Pool {
    std::mutex lock;
    std::vector<void*> idle;
    std::vector<void*> lent;
};

Pool& pool() {
    static Pool* p = new Pool;  // never destroyed: engines may outlive static objects
    return *p;
}

void* lend() {
    Pool& p = pool();
    void* block = nullptr;
    {
        std::lock_guard hold(p.lock);
        if (!p.idle.empty()) {
            block = p.idle.back();
            p.idle.pop_back();
        }
    }
    if (block == nullptr) {
        block = ::operator new(kSize);
    } else {
        ASAN_UNPOISON_MEMORY_REGION(block, kSize);
    }
    std::memset(block, kNewMemoryByte, kSize);
    std::lock_guard hold(p.lock);
    p.lent.push_back(block);
    return block;
}

// False when the block is not one of those lent.
bool take_back(void* block) {
    Pool& p = pool();
    std::lock_guard hold(p.lock);
    const auto it = std::find(p.lent.begin(), p.lent.end(), block);
    if (it == p.lent.end()) return false;
    p.lent.erase(it);
    ASAN_POISON_MEMORY_REGION(block, kSize);
    p.idle.push_back(block);
    return true;
}

}  // namespace

void* operator new[](size_t size) { return size == kSize ? lend() : ::operator new(size); }

// The form that answers null (the audio thread's ring) must pair with the
// release above too.
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new[](size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void operator delete[](void* block) noexcept {
    if (block != nullptr && !take_back(block)) ::operator delete(block);
}

void operator delete[](void* block, size_t) noexcept { operator delete[](block); }
