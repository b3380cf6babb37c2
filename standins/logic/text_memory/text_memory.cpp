/*
 * Replays register writes, in trace order, into an array of 32-bit words and reads single pixels
 * back out of it. A data write lands at the address written last, and only while writing is
 * enabled.
 */
#include "text_memory/text_memory.h"

namespace text_memory {

TextMemory::TextMemory(uint32_t register_block) : register_block_(register_block) {}

void TextMemory::apply(const platform::sim::MemTraceEntry& write) {
    if (write.phys < register_block_) return;
    const uint32_t offset = write.phys - register_block_;
    if (offset == kWriteEnableOffset && write.bits == 8) {
        write_enabled_ = write.value == 1;
    } else if (offset == kAddressOffset && write.bits == 32) {
        address_ = static_cast<uint32_t>(write.value);
    } else if (offset == kDataOffset && write.bits == 32 && write_enabled_) {
        // The address does not advance by itself; one past the end wraps around.
        words_[address_ % kWords] = static_cast<uint32_t>(write.value);
    }
}

bool TextMemory::pixel(unsigned x, unsigned y) const {
    // Bit 31 is a word's leftmost pixel: x = 33 reads bit 30 of the row's second word.
    const uint32_t w = word(y * kWordsPerRow + x / 32);
    return (w >> (31 - x % 32)) & 1;
}

TextMemory rebuild_text_memory(uint32_t register_block,
                               const std::vector<platform::sim::MemTraceEntry>& trace) {
    TextMemory memory(register_block);
    for (const platform::sim::MemTraceEntry& write : trace) memory.apply(write);
    return memory;
}

TextMemory rebuild_text_memory(uint32_t register_block) {
    return rebuild_text_memory(register_block, platform::sim::read_mem_trace());
}

}  // namespace text_memory
