// text-memory-png: draws the on-screen text memory of one decoder, rebuilt
// from the register write trace of $QUILLON_ROOT, as a PNG file.
//
//   text-memory-png [--decoder 1|2] [--scale 1..8] OUTPUT.png

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "text_memory/text_memory.h"

namespace {

constexpr uint32_t kDecoder1Block = 0x43CB0000;  // also the 4K program's decoder
constexpr uint32_t kDecoder2Block = 0x43C30000;

int usage() {
    std::fprintf(stderr, "usage: text-memory-png [--decoder 1|2] [--scale 1..8] OUTPUT.png\n");
    return 2;
}

}  // namespace

// Parses the options, checks that the trace is readable, then rebuilds the memory and writes the
// picture. The exit status is 2 for wrong usage, 1 when reading or writing fails and 0 on success.
int main(int argc, char** argv) {
    uint32_t block = kDecoder1Block;
    unsigned scale = 1;
    const char* output = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that comes last has no value. It then ends in the usage error, because its
        // leading dash also keeps it from being taken as the output path.
        const bool has_value = i + 1 < argc;
        if (arg == "--decoder" && has_value) {
            const std::string which = argv[++i];
            if (which != "1" && which != "2") return usage();
            block = which == "1" ? kDecoder1Block : kDecoder2Block;
        } else if (arg == "--scale" && has_value) {
            const std::string value = argv[++i];
            // Exactly one digit passes, so "08" and "10" are refused and the subtraction below
            // yields 1 to 8.
            if (value.size() != 1 || value[0] < '1' || value[0] > '8') return usage();
            scale = static_cast<unsigned>(value[0] - '0');
        } else if (output == nullptr && !arg.empty() && arg[0] != '-') {
            output = argv[i];
        } else {
            return usage();
        }
    }
    if (output == nullptr) return usage();

    const std::string trace = platform::sim::mem_trace_path();
    if (access(trace.c_str(), R_OK) != 0) {
        std::fprintf(stderr, "text-memory-png: no register write trace at %s\n", trace.c_str());
        return 1;
    }
    // Declared outside the try block so that it is still in scope for the drawing; the assignment
    // replaces this first state.
    text_memory::TextMemory memory(block);
    try {
        memory = text_memory::rebuild_text_memory(block);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "text-memory-png: cannot read %s: %s\n", trace.c_str(), e.what());
        return 1;
    }
    std::string error;
    if (!text_memory::write_text_memory_png(memory, output, scale, error)) {
        std::fprintf(stderr, "text-memory-png: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
