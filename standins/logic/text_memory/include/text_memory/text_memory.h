#pragma once

// Host build only: the on-screen text memory of one decoder as the
// programmable logic holds it, rebuilt from the register write trace
// (<root>/dev/mem.trace, docs/host.md), and drawn as a picture.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/physmem_sim.h"

namespace text_memory {

// 1024 words of 32 bits seen as 64 rows of 16 words: a row is 512 one-bit
// pixels, the leftmost pixel of a word in its bit 31.
class TextMemory {
  public:
    static constexpr unsigned kWords = 1024;
    static constexpr unsigned kWordsPerRow = 16;
    static constexpr unsigned kWidth = kWordsPerRow * 32;
    static constexpr unsigned kHeight = kWords / kWordsPerRow;

    // Where the memory's write port sits in a decoder's register block.
    static constexpr uint32_t kDataOffset = 160;         // 32 bits
    static constexpr uint32_t kAddressOffset = 164;      // 32 bits
    static constexpr uint32_t kWriteEnableOffset = 172;  // 8 bits

    // The memory of the decoder whose register block starts at
    // `register_block`, all words 0 (as the logic holds it after its reset).
    explicit TextMemory(uint32_t register_block);

    // Plays one traced register write through the port: while the write
    // enable is 1, each write of the data field stores the data word at the
    // address last written (its low 10 bits). Writes elsewhere, or of another
    // width than the field's, do not reach the port.
    void apply(const platform::sim::MemTraceEntry& write);

    uint32_t word(unsigned address) const { return words_.at(address); }
    // Pixel x (0..511) of row y (0..63).
    bool pixel(unsigned x, unsigned y) const;
    const std::array<uint32_t, kWords>& words() const { return words_; }

  private:
    uint32_t register_block_;
    std::array<uint32_t, kWords> words_{};
    bool write_enabled_ = false;
    uint32_t address_ = 0;
};

// The memory of that decoder after every write of `trace`, in order.
TextMemory rebuild_text_memory(uint32_t register_block,
                               const std::vector<platform::sim::MemTraceEntry>& trace);
// The same from the trace of the current root.
TextMemory rebuild_text_memory(uint32_t register_block);

// The memory as a grey-scale PNG file of 512 x 64 pixels, each pixel `scale`
// (1..8) times as wide and high, set pixels white on black. The file is
// replaced whole; on failure it is left as it was and `error` says why.
bool write_text_memory_png(const TextMemory& memory, const std::string& path, unsigned scale,
                           std::string& error);

}  // namespace text_memory
